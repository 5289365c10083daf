#pragma once

#include <filesystem>
#include <string>

namespace zentrana {

inline constexpr const char* kUnitName = "zentranasvc.service";

// The unit that runs the service in the foreground with its home folder, as the given account,
// confined to writing that folder.
std::string ServiceUnitText(const std::filesystem::path& executable,
                            const std::filesystem::path& home, const std::string& user,
                            const std::string& group);

// Creates the account when missing, gives it the home folder, then writes and enables the unit
// (install); or disables and removes the unit (uninstall). Messages go to standard output unless
// silent. Returns the process exit code.
int InstallService(const std::filesystem::path& executable, const std::filesystem::path& home,
                   const std::string& user, bool silent);
int UninstallService(bool silent);

}  // namespace zentrana
