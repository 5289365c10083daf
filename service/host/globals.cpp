/*
 * Keeps the program folder in one function-local path, defaulting to the working directory until
 * SetProgramDir replaces it.
 */
#include "service/host/globals.h"

namespace zentrana {

namespace {
std::filesystem::path& ProgramDirStorage() {
    static std::filesystem::path dir = std::filesystem::current_path();
    return dir;
}
}  // namespace

const std::filesystem::path& ProgramDir() {
    return ProgramDirStorage();
}

void SetProgramDir(const std::filesystem::path& dir) {
    // Stored absolute and lexically normalized.
    ProgramDirStorage() = std::filesystem::absolute(dir).lexically_normal();
}

}  // namespace zentrana
