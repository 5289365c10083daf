#pragma once

#include <filesystem>
#include <string>

namespace zentrana {

inline constexpr const char* kUnitName = "zentranasvc.service";

// The unit that runs the service in the foreground with its home folder.
std::string ServiceUnitText(const std::filesystem::path& executable,
                            const std::filesystem::path& home);

// Writes and enables the unit (install) or disables and removes it (uninstall). Messages go to
// standard output unless silent. Returns the process exit code.
int InstallService(const std::filesystem::path& executable, const std::filesystem::path& home,
                   bool silent);
int UninstallService(bool silent);

}  // namespace zentrana
