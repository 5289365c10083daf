// Start-up against the real service: the configuration read, one console per user, and the
// connection wait with its warning.
#include <sys/stat.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

#include "console/app/connectionwait.h"
#include "console/app/startupwarnings.h"
#include "service/protocol/consolerefusal.h"
#include "tests/console/client/fakeappserver.h"
#include "tests/console/support/consolefixture.h"
#include "tests/support/tempdir.h"

namespace zentrana::console::test {

namespace {

using zentrana::test::ChildProcess;

// Upper bound for a child console to claim the desktop, write its settings or exit.
constexpr Milliseconds kProgramBound{20000};

// The environment a console program runs in: a home, runtime and temporary folder of its own,
// so that the user's own console and settings are never touched.
class OwnDesktop {
  public:
    // Creates the home, runtime, tmp and config folders. The runtime folder is made owner-only
    // (0700), as XDG_RUNTIME_DIR requires.
    OwnDesktop() {
        for (const char* folder : {"home", "runtime", "tmp", "config"}) {
            std::filesystem::create_directories(root_.path() / folder);
        }
        ::chmod((root_.path() / "runtime").c_str(), 0700);
    }
    // Variables as NAME=value for /usr/bin/env. The offscreen platform lets the console run
    // without a display.
    std::vector<std::string> Environment() const {
        return {"HOME=" + (root_.path() / "home").string(),
                "XDG_RUNTIME_DIR=" + (root_.path() / "runtime").string(),
                "XDG_CONFIG_HOME=" + (root_.path() / "config").string(),
                "TMPDIR=" + (root_.path() / "tmp").string(), "QT_QPA_PLATFORM=offscreen"};
    }
    // The socket file inside the private runtime folder; once it exists the first console is taken
    // to have claimed the desktop.
    std::filesystem::path SocketFile() const {
        return root_.path() / "runtime" / "zentrana-console.socket";
    }
    // The console's settings file under the private XDG_CONFIG_HOME.
    std::filesystem::path SettingsFile() const {
        return root_.path() / "config" / "Zentrana" / "Zentrana.conf";
    }
    const std::filesystem::path& Root() const { return root_.path(); }

  private:
    // Owns the whole folder tree used by Environment() and the path helpers.
    zentrana::test::TempDir root_;
};

// Runs the build's zentrana under `env` with the desktop's environment.
std::unique_ptr<ChildProcess> StartConsole(const OwnDesktop& desktop,
                                           const std::filesystem::path& outputFolder) {
    // argv is env, then the variable assignments, then the binary, so the console runs with these
    // variables added to the inherited environment.
    std::vector<std::string> argv{"/usr/bin/env"};
    const auto environment = desktop.Environment();
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.push_back((BinFolder() / "zentrana").string());
    return std::make_unique<ChildProcess>(argv, outputFolder);
}

// Polls every 20 ms through qWait, which also processes events. The condition is checked at least
// once, and false is returned only after the deadline passes with it still false.
bool WaitFor(const std::function<bool()>& condition, Milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT
  private slots:
    void configurationIsReadIntoTheConsoleValues();
    void secondStartOnTheSameDesktopEndsSilently();
    void warningComesBackUntilTheServiceListens();
    void aRefusedAccountEndsTheWaitAndIsToldWhatToDo();
};

// The service gets AuthenticationPort=0, which the console must read as 8104. The password's & and
// < must survive the round trip through XML. The logging and allow-all values come from the
// service's own defaults.
void StartupTest::configurationIsReadIntoTheConsoleValues() {
    ServiceUnderTest service;
    zentrana::test::WriteWholeFile(service.Home() / "zentrana.ini",
                                   "[Main]\nSIPServerIP=10.0.0.5\nSIPServerPort=5070\n"
                                   "AuthenticationMode=1\nAuthenticationPort=0\n"
                                   "CiscoAXLIP=10.0.0.9\nCiscoAXLPort=8444\n"
                                   "CiscoAXLUser=axladmin\nCiscoAXLPassword=p&w<x\n");
    QVERIFY2(service.Start(), service.Error().c_str());
    ConnectedConsole console;
    QVERIFY(console.WaitConnected());
    console.ReadConfig();

    const ConsoleSettings& settings = console.Settings();
    QCOMPARE(settings.enableLogging, true);
    QCOMPARE(settings.sipServerIp, std::string("10.0.0.5"));
    QCOMPARE(settings.sipServerPort, 5070);
    QCOMPARE(settings.authenticationMode, 1);
    QCOMPARE(settings.authenticationPort, 8104);
    QCOMPARE(settings.ciscoAxlIp, std::string("10.0.0.9"));
    QCOMPARE(settings.ciscoAxlPort, 8444);
    QCOMPARE(settings.ciscoAxlUser, std::string("axladmin"));
    QCOMPARE(settings.ciscoAxlPassword, std::string("p&w<x"));
    QCOMPARE(settings.sipAllowAllExt, false);
    // An empty log shows that reading the configuration logged nothing.
    QVERIFY(console.LogLines().empty());
}

// The second console starts only after the first has both claimed the desktop and written its
// settings file, so that it meets a fully started first instance.
void StartupTest::secondStartOnTheSameDesktopEndsSilently() {
    ServiceUnderTest service;
    QVERIFY2(service.Start(), service.Error().c_str());
    OwnDesktop desktop;
    zentrana::test::TempDir output;

    const auto first = StartConsole(desktop, output.path());
    QVERIFY2(WaitFor([&] { return std::filesystem::exists(desktop.SocketFile()); }, kProgramBound),
             "the first console never claimed the desktop");
    QVERIFY2(
        WaitFor([&] { return std::filesystem::exists(desktop.SettingsFile()); }, kProgramBound),
        "the first console never wrote its window values");
    QVERIFY(first->Running());

    const auto second = StartConsole(desktop, output.path());
    // A second console must exit with status 0 and write nothing to stdout or stderr.
    const auto status = second->WaitExit(kProgramBound);
    QVERIFY2(status.has_value(), "the second console did not end");
    QCOMPARE(*status, 0);
    QCOMPARE(QString::fromStdString(second->StandardOutput()), QString());
    QCOMPARE(QString::fromStdString(second->StandardError()), QString());
    QVERIFY2(first->Running(), "the first console must go on");
}

// The connection is up before the greeting that refuses the account: the wait must end on the
// greeting, and the message names the account the service saw.
void StartupTest::aRefusedAccountEndsTheWaitAndIsToldWhatToDo() {
    // The fake server accepts the connection first. A thread sends the refused welcome 200 ms
    // later, so the wait has a live connection and must end on the greeting.
    FakeAppServer server;
    ConsoleLog log;
    TQXAppServerResponseClient client("127.0.0.1", server.Port(), log);
    QVERIFY(server.Accept());
    std::thread greeter([&server] {
        std::this_thread::sleep_for(Milliseconds(200));
        server.Send(RefusedWelcome("carol"));
    });
    // The callback fails the test if the connection warning is ever shown.
    WaitForConnection(client,
                      [] { QFAIL("a refused account must not see the connection warning"); });
    const bool refused = AccountRefused(client);
    // Joined before any QVERIFY, which can return early; destroying a still-joinable std::thread
    // would terminate the program.
    greeter.join();
    QVERIFY(refused);
    QCOMPARE(RefusedAccountText(client.refusedaccount()),
             QStringLiteral("carol is not allowed to manage Zentrana. Ask an administrator to add "
                            "this account to the group zentrana."));
}

// The service object exists but is not started, so the console's first connect fails.
void StartupTest::warningComesBackUntilTheServiceListens() {
    ServiceUnderTest service;
    ConnectedConsole console;
    QVERIFY(console.Client().connectfailed());

    QStringList warnings;
    // Each warning registers a handler and shows the box. The handler starts the service on the
    // second warning, so the wait should see exactly two warnings.
    const auto warn = [&] {
        // The first warning is dismissed with the service still stopped; it must come back.
        WhenModalAppears([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            warnings << (box != nullptr ? box->text() : QStringLiteral("not a message box"));
            if (warnings.size() == 2) {
                service.Start();
            }
            if (box != nullptr) {
                SaveScreenshot(box, QStringLiteral("startup_connection_warning"));
                box->button(QMessageBox::Ok)->click();
            } else {
                modal->close();
            }
        });
        ShowConnectionWarning();
        // A third warning would mean the wait kept warning after the service was started.
        QVERIFY(warnings.size() <= 2);
    };
    WaitForConnection(console.Client(), warn);

    QCOMPARE(warnings.size(), 2);
    QCOMPARE(warnings.front(), ConnectionWarningText());
    // The text names the service zentranasvc and TCP port 18350.
    QCOMPARE(warnings.front(),
             QStringLiteral("Unable to connect to Zentrana service.\nMake sure that the service "
                            "zentranasvc is running and any firewalls are open for TCP "
                            "communication on port 18350"));
    QVERIFY(console.Client().connected());
    QVERIFY(service.Running());
}

}  // namespace zentrana::console::test

QTEST_MAIN(zentrana::console::test::StartupTest)
#include "startup_test.moc"
