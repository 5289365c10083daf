#pragma once

#include <QString>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/app/consolecontext.h"
#include "console/app/consolesettings.h"
#include "console/client/consolelog.h"
#include "console/client/responseclient.h"
#include "tests/e2e/servicefixture.h"
#include "tests/support/tempdir.h"

namespace zentrana::console::test {

using Milliseconds = std::chrono::milliseconds;

// A zentranasvc of the build, on a home folder of its own, listening on the fixed console port
// (tests that use it carry RESOURCE_LOCK fixed_ports).
class ServiceUnderTest {
  public:
    ServiceUnderTest();
    ~ServiceUnderTest();
    ServiceUnderTest(const ServiceUnderTest&) = delete;
    ServiceUnderTest& operator=(const ServiceUnderTest&) = delete;

    // Starts the service and waits (bounded) until it sends its welcome. False, with the reason
    // in Error(), when it did not come up.
    bool Start();
    // SIGTERM and a bounded wait; true when it ended.
    bool Stop();
    bool Running();

    const std::filesystem::path& Home() const { return home_.path(); }
    const std::string& Error() const { return error_; }

    struct CtlResult {
        int status = -1;
        std::string output;
    };
    // Runs zentranactl with these arguments against the service and waits for it (bounded).
    CtlResult RunCtl(const std::vector<std::string>& arguments, const std::string& input = {});

  private:
    zentrana::test::TempDir home_;
    zentrana::test::TempDir scratch_;  // the children's output files
    std::unique_ptr<zentrana::test::ChildProcess> process_;
    std::string error_;
};

// What start-up gives the windows: a log, the connection and the console-wide values.
class ConnectedConsole {
  public:
    // Connects to the console port of this machine; the values keep their defaults and the
    // program folder is the build's bin folder.
    ConnectedConsole();

    // Waits until the client is connected; false when the time ran out.
    bool WaitConnected(Milliseconds timeout = Milliseconds(10000));
    // Asks the service for its configuration, as start-up does.
    void ReadConfig();

    ConsoleContext& Context() { return context_; }
    ConsoleSettings& Settings() { return settings_; }
    TQXAppServerResponseClient& Client() { return client_; }
    // The console's log lines so far.
    std::vector<std::string> LogLines() const;

  private:
    struct CollectedLines {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    std::shared_ptr<CollectedLines> lines_;
    ConsoleLog log_;
    ConsoleSettings settings_;
    TQXAppServerResponseClient client_;
    ConsoleContext context_;
};

// A service started for the test and a console connected to it with the configuration read.
// Construct it in a test (or its init); Ready() says whether both came up.
class ConsoleFixture {
  public:
    ConsoleFixture();
    bool Ready() const { return ready_; }
    const std::string& Error() const { return service_.Error(); }

    ServiceUnderTest& Service() { return service_; }
    ConnectedConsole& Console() { return *console_; }
    ConsoleContext& Context() { return console_->Context(); }

  private:
    ServiceUnderTest service_;
    std::unique_ptr<ConnectedConsole> console_;
    bool ready_ = false;
};

// The build's bin folder (zentrana, zentranasvc and zentranactl).
std::filesystem::path BinFolder();

// Writes the widget as it is drawn now to <build>/screenshots/<name>.png and returns the path
// ("" when it could not be written).
QString SaveScreenshot(QWidget* widget, const QString& name);

// Calls act with the modal window that is open once one is, checking every 20 ms for up to
// timeout; for dialogs and message boxes that exec() blocks on. Call it before the blocking
// call.
void WhenModalAppears(std::function<void(QWidget*)> act,
                      Milliseconds timeout = Milliseconds(10000));

}  // namespace zentrana::console::test
