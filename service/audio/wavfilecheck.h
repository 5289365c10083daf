#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zentrana {

// Why a sound file cannot be paged: it cannot be opened by this process's account, or it does not
// start as a RIFF/WAVE file. nullopt when it can be. Checked before any phone is started, so that
// a wrong path is an error instead of a page of silence.
std::optional<std::string> WavFileProblem(const std::filesystem::path& file);

}  // namespace zentrana
