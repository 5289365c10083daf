#include "bench/servicelauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace zentrana::bench {

std::optional<pid_t> SpawnService(const std::filesystem::path& program,
                                  const std::filesystem::path& home) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string programText = program.string();
    std::string homeOption = "--home";
    std::string homeText = home.string();
    char* argv[] = {programText.data(), homeOption.data(), homeText.data(), nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, programText.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return std::nullopt;
    }
    return pid;
}

}  // namespace zentrana::bench
