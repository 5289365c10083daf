/*
 * Runs zentranasvc as a child process for the console tests and connects a console to it.
 * ServiceUnderTest waits for the console port to be free, starts the service with its own home and
 * working folder, and then keeps trying to connect until the service answers or the process ends.
 * Stop sends SIGTERM, and RunCtl runs zentranactl in the same working folder. ConnectedConsole
 * binds its client, log and settings into one ConsoleContext and collects log lines behind a
 * mutex. ConsoleFixture combines the two and reads the service configuration only after the client
 * has connected.
 */
#include "tests/console/support/consolefixture.h"

#include <signal.h>

#include <thread>

#include "console/app/configreader.h"
#include "console/app/consolestartup.h"

namespace zentrana::console::test {

namespace {

using Clock = std::chrono::steady_clock;
using zentrana::test::ChildProcess;

// Generous, so that sanitizer builds on a busy machine still come up.
constexpr Milliseconds kStartTimeout{15000};
constexpr Milliseconds kPortFreeTimeout{10000};
constexpr Milliseconds kStopTimeout{5000};
constexpr Milliseconds kCtlTimeout{15000};
constexpr Milliseconds kPollStep{20};

}  // namespace

std::filesystem::path BinFolder() {
    return ZENTRANA_BIN_DIR;
}

// --- ServiceUnderTest -----------------------------------------------------------------------

ServiceUnderTest::ServiceUnderTest() = default;

ServiceUnderTest::~ServiceUnderTest() {
    // Stop resets process_ only when the service ended, so a service that ignored SIGTERM for
    // kStopTimeout is killed here.
    if (process_ && !Stop()) {
        process_->Kill();
    }
}

bool ServiceUnderTest::Start() {
    using zentrana::test::kConsolePort;
    // Waits until the console port is free, so the probe below cannot succeed against a service
    // left over from an earlier test.
    if (!zentrana::test::WaitForPortState(kConsolePort, false, kPortFreeTimeout)) {
        error_ = "port 18350 is taken by another program";
        return false;
    }
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{zentrana::test::ServiceProgram().string(), "--home",
                                 Home().string()},
        scratch_.path());
    const auto deadline = Clock::now() + kStartTimeout;
    while (Clock::now() < deadline) {
        // Checked on every round, so a service that exits early fails at once with its standard
        // error instead of after the full kStartTimeout.
        if (!process_->Running()) {
            error_ = "zentranasvc ended: " + process_->StandardError();
            return false;
        }
        try {
            // A successful Connect is the sign the service is up; the probe is closed again when
            // it goes out of scope.
            ConsoleClient probe;
            probe.Connect("127.0.0.1", kConsolePort, Milliseconds(1000));
            return true;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(kPollStep);
        }
    }
    error_ = "zentranasvc sent no welcome on port 18350";
    return false;
}

bool ServiceUnderTest::Stop() {
    if (!process_) {
        return true;
    }
    process_->Signal(SIGTERM);
    // WaitExit returns an empty optional while the process is still running after kStopTimeout.
    const bool ended = process_->WaitExit(kStopTimeout).has_value();
    if (ended) {
        process_.reset();
    }
    return ended;
}

bool ServiceUnderTest::Running() {
    return process_ && process_->Running();
}

ServiceUnderTest::CtlResult ServiceUnderTest::RunCtl(const std::vector<std::string>& arguments,
                                                     const std::string& input) {
    std::vector<std::string> argv{zentrana::test::CtlProgram().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess ctl(argv, scratch_.path(), input);
    CtlResult result;
    // A zentranactl that does not finish within kCtlTimeout is given status -1, which Ctl counts
    // as a failure like any other non-zero status.
    result.status = ctl.WaitExit(kCtlTimeout).value_or(-1);
    result.output = ctl.StandardOutput() + ctl.StandardError();
    return result;
}

// --- ConnectedConsole -----------------------------------------------------------------------

ConnectedConsole::ConnectedConsole()
    : lines_(std::make_shared<CollectedLines>()),
      client_(kServiceHost, kServicePort, log_),
      context_{client_, log_, settings_} {
    // The writer holds its own copy of the shared pointer, so the collection stays alive as long
    // as the writer does; the lock pairs with the one in LogLines.
    log_.SetWriter([lines = lines_](std::string_view line) {
        std::lock_guard lock(lines->mutex);
        lines->lines.emplace_back(line);
    });
    // Kept with a trailing slash, the same form the tests use when they replace programDir.
    settings_.programDir = BinFolder().string() + "/";
}

bool ConnectedConsole::WaitConnected(Milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // The connection is made in the background, so this only polls connected() every kPollStep
    // until the deadline.
    while (!client_.connected()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

void ConnectedConsole::ReadConfig() {
    ReadServiceConfig(context_);
}

std::vector<std::string> ConnectedConsole::LogLines() const {
    std::lock_guard lock(lines_->mutex);
    // Returns a copy taken under the lock, so callers can read it while the writer keeps
    // appending.
    return lines_->lines;
}

// --- ConsoleFixture -------------------------------------------------------------------------

ConsoleFixture::ConsoleFixture() {
    // If the service fails to start, console_ stays null and ReadConfig is never called.
    if (!service_.Start()) {
        return;
    }
    console_ = std::make_unique<ConnectedConsole>();
    ready_ = console_->WaitConnected();
    if (ready_) {
        console_->ReadConfig();
    }
}

}  // namespace zentrana::console::test
