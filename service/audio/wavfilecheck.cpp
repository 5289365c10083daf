/*
 * Answers whether a sound file can be paged: it must not be a folder, it must open for reading,
 * and its first 12 bytes must carry the RIFF and WAVE ids.
 */
#include "service/audio/wavfilecheck.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

namespace zentrana {

namespace {

constexpr std::size_t kRiffHeaderBytes = 12;

}  // namespace

std::optional<std::string> WavFileProblem(const std::filesystem::path& file) {
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) {
        return "Sound file " + file.string() + " is a folder";
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        return "Sound file " + file.string() + " cannot be opened: " + std::strerror(errno);
    }
    std::array<char, kRiffHeaderBytes> header{};
    stream.read(header.data(), header.size());
    // The view covers only what was read, so a 10-byte file fails the size test; the 4 size bytes
    // between the two ids are not checked.
    const std::string_view bytes(header.data(), static_cast<std::size_t>(stream.gcount()));
    if (bytes.size() < kRiffHeaderBytes || bytes.substr(0, 4) != "RIFF" ||
        bytes.substr(8, 4) != "WAVE") {
        return "Sound file " + file.string() + " is not a WAV file";
    }
    return std::nullopt;
}

}  // namespace zentrana
