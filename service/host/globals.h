#pragma once

#include <atomic>
#include <filesystem>

namespace zentrana {

// Folder that holds every file of the service: zentrana.ini, logs/, data-uni/, temp/, data/,
// sounds/. Set once by the entry point before any thread starts.
const std::filesystem::path& ProgramDir();
void SetProgramDir(const std::filesystem::path& dir);

// 0 while the service runs, -1 from the first step of the stop sequence on. Workers poll it and
// stop touching the network and the database once it is not 0.
inline std::atomic<int> ServiceStopping{0};

inline bool IsServiceStopping() {
    return ServiceStopping.load(std::memory_order_acquire) != 0;
}

}  // namespace zentrana
