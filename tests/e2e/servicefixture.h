#pragma once

#include <csignal>

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/consoleclient.h"
#include "tests/support/tempdir.h"

namespace zentrana::test {

using Milliseconds = std::chrono::milliseconds;

inline constexpr unsigned short kConsolePort = 18350;
inline constexpr unsigned short kAuthenticationPort = 8104;

// Paths of the programs under test.
std::filesystem::path ServiceProgram();
std::filesystem::path CtlProgram();

// A child process started with fork/exec; standard input comes from a file (or /dev/null),
// standard output and standard error go to files of its own. It dies with the test process
// (parent-death signal), and a child still running when the object goes is killed and reaped.
class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& outputFolder,
                 const std::string& standardInput = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running();
    // The exit status (128 + signal number for a signal), or nothing when it did not end in time.
    std::optional<int> WaitExit(Milliseconds timeout);
    void Signal(int signal);
    void Kill();

    std::string StandardOutput() const;
    std::string StandardError() const;

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path stdoutFile_;
    std::filesystem::path stderrFile_;
};

// A plain TCP connection to the console port, for tests that need the bytes on the wire.
class RawConnection {
  public:
    // Connects to 127.0.0.1 on the console port, from localAddress when given.
    // Throws std::runtime_error.
    explicit RawConnection(const std::string& localAddress = {});
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    void Write(std::string_view bytes);
    // Up to count bytes; fewer when the peer closed or the time ran out.
    std::string Read(std::size_t count, Milliseconds timeout);
    // One whole frame, length prefix included, as it came over the wire.
    std::optional<std::string> ReadFrameBytes(Milliseconds timeout);
    // True when the peer closes the connection within the timeout; bytes it sent before
    // closing go to received.
    bool ClosedByPeer(Milliseconds timeout, std::string* received = nullptr);

  private:
    int fd_ = -1;
};

// payload preceded by its length, four bytes, most significant first.
std::string Framed(std::string_view payload);
// A request with the given object and command and no parameters.
std::string Request(std::string_view object, std::string_view command);
// The reply the service sends for that object and command with the given body.
std::string Reply(std::string_view object, std::string_view command, std::string_view body);
inline constexpr std::string_view kStatusOkBody = "<STATUS OSTATUS=\"0\"></STATUS>";
// The error status body with that code and message.
std::string Status(int code, const std::string& message);
inline const std::string kPing = Request("MAIN", "PINGSERVER");
inline const std::string kPingReply = Reply("MAIN", "PINGSERVER", kStatusOkBody);

// How long a test waits for something that should come: long, so that a busy machine does not
// fail it, and spent only when the thing never comes.
inline constexpr auto kWait = Milliseconds(5000);
// How long a test watches for something that must not come: the whole time is spent on every
// run, and a busy machine may be slow to do the wrong thing, too.
inline constexpr auto kAbsenceWait = Milliseconds(1000);

// The values of an ini file, keyed "Section/Key".
std::map<std::string, std::string> ReadIni(const std::filesystem::path& file);
// The lines of a text, without their line breaks.
std::vector<std::string> Lines(const std::string& text);

// True when something accepts TCP connections on 127.0.0.1:port.
bool PortAnswers(unsigned short port);
// Polls until PortAnswers(port) equals wanted; false when the time ran out.
bool WaitForPortState(unsigned short port, bool wanted, Milliseconds timeout);

// Each test gets an empty home folder and starts zentranasvc on it.
class ServiceFixture : public ::testing::Test {
  protected:
    ServiceFixture();
    ~ServiceFixture() override;

    const std::filesystem::path& Home() const { return home_.path(); }
    std::filesystem::path LogFolder() const { return Home() / "logs"; }

    // Starts the service on Home() and waits (bounded) for the welcome on the console port.
    // Fails the test (fatally) when it does not come up.
    void StartService();
    // Starts one more service process on the given home without waiting for anything.
    std::unique_ptr<ChildProcess> Spawn(const std::filesystem::path& home);
    ChildProcess& Service() { return *service_; }

    // A console connected to the running service; the same one on every call.
    ConsoleClient& Console();
    // Sends a request on Console() and returns the reply ("" when none came in time).
    std::string Ask(std::string_view request);

    // Sends signal (SIGTERM unless told), then waits up to timeout; the exit status, or nothing
    // when it did not end.
    std::optional<int> StopService(Milliseconds timeout = Milliseconds(10000),
                                   int signal = SIGTERM);

    // Log files in Home()/logs, oldest name first.
    std::vector<std::filesystem::path> LogFiles() const;
    // Content of the newest log file ("" when there is none).
    std::string NewestLog() const;
    // Polls the newest log file until it contains text; the log is written asynchronously.
    bool WaitForLog(std::string_view text, Milliseconds timeout = Milliseconds(10000)) const;

    // Runs SQL straight on the service's database, as another program could; fails the test
    // (fatally) when SQLite refuses it.
    void ExecSql(const std::string& sql);

    // Runs zentranactl with the arguments and waits for it (bounded).
    struct CtlResult {
        int status = -1;
        std::string output;
    };
    CtlResult RunCtl(const std::vector<std::string>& arguments, const std::string& input = {});

  private:
    TempDir home_;
    TempDir scratch_;  // the children's output files, kept out of the home folder
    std::unique_ptr<ChildProcess> service_;
    std::unique_ptr<ConsoleClient> console_;
};

}  // namespace zentrana::test
