/*
 * Works out the service's log folder from a home variable or the program folder.
 */
#include "console/mainwindow/logfolder.h"

namespace zentrana::console {

std::filesystem::path ServiceLogFolder(const std::string& programDir, const char* homeVariable) {
    // A null or empty value falls back to programDir: "/srv/z" gives "/srv/z/logs".
    const bool homeSet = homeVariable != nullptr && *homeVariable != '\0';
    return std::filesystem::path(homeSet ? std::string(homeVariable) : programDir) / "logs";
}

}  // namespace zentrana::console
