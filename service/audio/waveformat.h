#pragma once

#include <cstdint>

namespace zentrana {

// A wave-format descriptor. The senders carry the service's two descriptors (the converter's
// input and output) without using them: the conversion reads everything from the file itself.
struct WaveFormat {
    std::uint16_t formatTag = 1;  // 1 PCM, 7 µ-law
    std::uint16_t channels = 1;
    std::uint32_t samplesPerSecond = 8000;
    std::uint16_t bitsPerSample = 16;
};

inline constexpr WaveFormat kPcm16Mono44100{1, 1, 44100, 16};
inline constexpr WaveFormat kULawMono8000{7, 1, 8000, 8};

}  // namespace zentrana
