/*
 * Starts the service as a child on a given home folder and keeps a console connection to it,
 * giving up only after several attempts that found the console port held by another process. Each
 * attempt spawns the service and accepts it only when it sent its welcome and is itself listening
 * on the port; otherwise it is stopped and the port is checked again. The destructor closes the
 * console before stopping the child, and Stop tolerates a child that has already ended.
 */
#include "bench/runningservice.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "bench/servicelauncher.h"
#include "bench/serviceprocess.h"
#include "bench/sockettables.h"

namespace zentrana::bench {

namespace {

// Six attempts with 30 s between them: up to 150 s of waiting for the port to be freed.
constexpr int kAttempts = 6;
constexpr auto kRetryPause = std::chrono::seconds(30);
constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kStopLimit = std::chrono::seconds(5);

// Ends a child of this process; nothing when it has ended and been reaped already.
void Stop(pid_t pid) {
    // A nonzero result means the child has ended (and is reaped now) or was reaped before; 0 means
    // it still runs and must be signalled.
    if (::waitpid(pid, nullptr, WNOHANG) != 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    if (!WaitEnded(pid, kStopLimit)) {
        std::cerr << "the service did not stop on SIGTERM; killed\n";
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

}  // namespace

// Only a taken port is retried; a failed spawn or a service that fails with the port free throws
// out of TryStart at once.
RunningService::RunningService(const std::filesystem::path& program,
                               const std::filesystem::path& home) {
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (TryStart(program, home) == Attempt::Started) {
            return;
        }
        if (attempt < kAttempts) {
            std::cerr << "port " << kConsolePort << " belongs to another service; trying again in "
                      << kRetryPause.count() << " s\n";
            std::this_thread::sleep_for(kRetryPause);
        }
    }
    throw std::runtime_error("port " + std::to_string(kConsolePort) +
                             " stayed taken by another service; stop it first");
}

RunningService::~RunningService() {
    // The connection is closed before the service is asked to stop.
    console_->Close();
    Stop(pid_);
}

// A child that has ended is reaped here, which Stop later recognises.
bool RunningService::Running() const {
    return ::waitpid(pid_, nullptr, WNOHANG) == 0;
}

RunningService::Attempt RunningService::TryStart(const std::filesystem::path& program,
                                                 const std::filesystem::path& home) {
    if (ConsolePortTaken()) {
        return Attempt::PortTaken;
    }
    const auto pid = SpawnService(program, home);
    if (!pid) {
        throw std::runtime_error("cannot start " + program.string());
    }
    // The port may have been taken between the check and the start; then the console reached
    // the other service, and this one ends without a port.
    console_.emplace();
    // A welcome alone could have come from another service; only a child that itself listens on
    // the port is accepted.
    if (ConnectWhenReady(*console_, *pid, kStartLimit) && ListensOn(*pid, kConsolePort)) {
        pid_ = *pid;
        return Attempt::Started;
    }
    console_->Close();
    // Checked before this child is stopped: a port held now is reported as taken and retried, a
    // free one means this service failed and is thrown.
    const bool taken = ConsolePortTaken();
    Stop(*pid);
    if (!taken) {
        throw std::runtime_error(program.string() + " sent no welcome on port " +
                                 std::to_string(kConsolePort));
    }
    return Attempt::PortTaken;
}

}  // namespace zentrana::bench
