#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "service/audio/wavsource.h"

namespace zentrana {

// The longest audio a conversion yields: 4 hours at 8000 samples a second. A header that
// asks for more (a made-up rate of a few Hz, say) gives no audio instead of exhausting memory.
inline constexpr std::uint64_t kMostULawSamples = 4ull * 3600 * 8000;

// G.711 µ-law of one 16-bit linear sample (the common 16-bit formulation, with the zero trap:
// 0x00 is never produced).
std::uint8_t LinearToULaw(std::int16_t sample);

// One µ-law byte per complete 16-bit little-endian sample; an odd trailing byte is ignored.
std::vector<std::uint8_t> PcmToULaw(std::span<const std::uint8_t> pcm16);

// Brings interleaved little-endian PCM (8-bit unsigned, 16- or 32-bit signed) to 8000 Hz,
// 16-bit, mono by nearest-sample picking and channel averaging (TFramePicker). Returns 16-bit
// little-endian samples; empty when any numeric input is 0, the sample size is not one of
// those three, or the result would pass kMostULawSamples. Frames missing from `pcm` are not
// converted.
std::vector<std::uint8_t> ResampleWave(std::span<const std::uint8_t> pcm, std::uint32_t framecount,
                                       std::uint32_t samplerate, std::uint16_t bitspersample,
                                       std::uint16_t channels);

// A WAV file to 8000 Hz mono µ-law: the same as PcmToULaw(ResampleWave(...)) of its samples
// (16000 Hz files converted as 15999 Hz), done in one pass through a small buffer.
std::vector<std::uint8_t> ConvertWavToULaw(const TWavByteSource& file);
std::vector<std::uint8_t> ConvertWavToULaw(std::span<const std::uint8_t> file);

// Loads and converts a WAV file; nullopt when the file cannot be opened (logged as a warning).
std::optional<std::vector<std::uint8_t>> LoadWavAsULaw(const std::string& filename);

}  // namespace zentrana
