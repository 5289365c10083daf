#pragma once

#include <cstdint>
#include <span>

#include "service/audio/wavsource.h"

namespace zentrana {

// What the sender needs of a WAV file's header.
struct TWavInfo {
    std::uint16_t channels = 0;
    std::uint32_t samplerate = 0;
    std::uint16_t bitspersample = 0;
    // Size of the data chunk, cut to the end of the file, divided by the frame size; 0 when the
    // frame size is 0.
    std::uint32_t framecount = 0;
    // Offset of the first sample byte in the file, never beyond its end.
    std::uint64_t dataoffset = 0;
};

// Reads the RIFF/WAVE header and finds the data chunk among the chunks that follow "fmt ". A
// field that does not match (ids, a format other than integer PCM, no data chunk) is one log
// line; reading goes on with the values found. Bytes beyond the end of the file read as zero.
TWavInfo ReadWavHeader(const TWavByteSource& file);
TWavInfo ReadWavHeader(std::span<const std::uint8_t> file);

}  // namespace zentrana
