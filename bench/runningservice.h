#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "ctl/consoleclient.h"

namespace zentrana::bench {

// The service started for one run of a benchmark, connected on its console port, and stopped
// with SIGTERM (SIGKILL when it does not end in time) when the object goes.
class RunningService {
  public:
    // Starts program on home and connects to its console. Tests on this machine start services
    // of their own on the same fixed console port; while one holds it, this waits and tries
    // again a few times. Throws std::runtime_error when the service cannot be started.
    RunningService(const std::filesystem::path& program, const std::filesystem::path& home);
    ~RunningService();
    RunningService(const RunningService&) = delete;
    RunningService& operator=(const RunningService&) = delete;

    pid_t pid() const { return pid_; }
    ConsoleClient& console() { return *console_; }
    // False once the service has ended by itself.
    bool Running() const;

  private:
    enum class Attempt { Started, PortTaken };
    Attempt TryStart(const std::filesystem::path& program, const std::filesystem::path& home);

    pid_t pid_ = -1;
    // A new client for every attempt: a closed one does not connect again.
    std::optional<ConsoleClient> console_;
};

}  // namespace zentrana::bench
