#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace zentrana::bench {

// Starts the service on home with its output discarded (it would only mix with the figures).
// The child inherits this process's limits. Nothing when it cannot be started.
std::optional<pid_t> SpawnService(const std::filesystem::path& program,
                                  const std::filesystem::path& home);

}  // namespace zentrana::bench
