#pragma once

#include <filesystem>
#include <string>

namespace zentrana::console {

// The service's log folder: "logs" in the service's home, which is $ZENTRANA_HOME when that is
// set (homeVariable, may be null) and otherwise the program folder both programs share.
std::filesystem::path ServiceLogFolder(const std::string& programDir, const char* homeVariable);

}  // namespace zentrana::console
