#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "service/audio/globalaudioconversion.h"

namespace zentrana::test {

// The header fields of a WAV file to build; everything can be set wrong on purpose.
struct WavFields {
    std::string riffId = "RIFF";
    std::string waveId = "WAVE";
    std::string fmtId = "fmt ";
    std::uint32_t fmtSize = 16;
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint32_t samplerate = 8000;
    std::uint16_t bitspersample = 16;
    bool fact = false;
    std::string dataId = "data";
    // The data chunk's size field; the real size of the samples when not given.
    std::optional<std::uint32_t> dataSize;
};

inline void AppendU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    AppendU16(out, value & 0xFFFF);
    AppendU16(out, value >> 16);
}

inline void AppendId(std::vector<std::uint8_t>& out, const std::string& id) {
    out.insert(out.end(), id.begin(), id.end());
}

inline std::vector<std::uint8_t> BuildWav(const WavFields& fields,
                                          const std::vector<std::uint8_t>& samples) {
    std::vector<std::uint8_t> out;
    AppendId(out, fields.riffId);
    AppendU32(out, 0);  // RIFF size: not read
    AppendId(out, fields.waveId);
    AppendId(out, fields.fmtId);
    AppendU32(out, fields.fmtSize);
    AppendU16(out, fields.formatTag);
    AppendU16(out, fields.channels);
    AppendU32(out, fields.samplerate);
    AppendU32(out, fields.samplerate * fields.channels * fields.bitspersample / 8);
    AppendU16(out, fields.channels * fields.bitspersample / 8);
    AppendU16(out, fields.bitspersample);
    // A fmt size beyond any real fmt chunk is a lie of the header: no bytes for it.
    for (std::uint32_t extra = 16; extra < fields.fmtSize && fields.fmtSize <= 64; ++extra) {
        out.push_back(0);
    }
    if (fields.fact) {
        AppendId(out, "fact");
        AppendU32(out, 4);
        AppendU32(out, static_cast<std::uint32_t>(samples.size()));
    }
    AppendId(out, fields.dataId);
    AppendU32(out, fields.dataSize.value_or(static_cast<std::uint32_t>(samples.size())));
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

// One chunk of a RIFF file as a writer lays it out.
struct RiffChunk {
    RiffChunk(std::string chunkId, std::vector<std::uint8_t> chunkBody)
        : id(std::move(chunkId)), body(std::move(chunkBody)) {}

    std::string id;
    std::vector<std::uint8_t> body;
    // The size field; the body's real size when not given.
    std::optional<std::uint32_t> size;
    // The pad byte after a body of odd size, which some writers leave out.
    bool pad = true;
};

// A RIFF/WAVE file of these chunks, in this order.
inline std::vector<std::uint8_t> BuildRiff(const std::vector<RiffChunk>& chunks) {
    std::vector<std::uint8_t> body;
    AppendId(body, "WAVE");
    for (const RiffChunk& chunk : chunks) {
        AppendId(body, chunk.id);
        AppendU32(body, chunk.size.value_or(static_cast<std::uint32_t>(chunk.body.size())));
        body.insert(body.end(), chunk.body.begin(), chunk.body.end());
        if (chunk.pad && chunk.body.size() % 2 == 1) {
            body.push_back(0);
        }
    }
    std::vector<std::uint8_t> out;
    AppendId(out, "RIFF");
    AppendU32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The 16 basic bytes of a fmt chunk's body.
inline std::vector<std::uint8_t> FmtBody(std::uint16_t formatTag, std::uint16_t channels,
                                         std::uint32_t samplerate, std::uint16_t bitspersample) {
    std::vector<std::uint8_t> out;
    AppendU16(out, formatTag);
    AppendU16(out, channels);
    AppendU32(out, samplerate);
    AppendU32(out, samplerate * channels * bitspersample / 8);
    AppendU16(out, channels * bitspersample / 8);
    AppendU16(out, bitspersample);
    return out;
}

using Guid = std::array<std::uint8_t, 16>;
// Sub-formats of an extensible fmt chunk, as stored (first three fields little-endian).
inline constexpr Guid kPcmSubFormat{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                    0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
inline constexpr Guid kFloatSubFormat{0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                      0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The 40-byte body of an extensible fmt chunk.
inline std::vector<std::uint8_t> ExtensibleFmtBody(std::uint16_t channels, std::uint32_t samplerate,
                                                   std::uint16_t bitspersample,
                                                   std::uint16_t validbits, const Guid& subFormat) {
    std::vector<std::uint8_t> out = FmtBody(0xFFFE, channels, samplerate, bitspersample);
    AppendU16(out, 22);  // size of the extension
    AppendU16(out, validbits);
    AppendU32(out, channels == 1 ? 0x4 : 0x3);  // speaker positions: centre, or left and right
    out.insert(out.end(), subFormat.begin(), subFormat.end());
    return out;
}

inline std::vector<std::uint8_t> Pcm16(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> out;
    for (std::int16_t sample : samples) {
        AppendU16(out, static_cast<std::uint16_t>(sample));
    }
    return out;
}

// A ramp that never stays on one value for a whole packet, so audio packets cannot be taken
// for silence.
inline std::vector<std::int16_t> Ramp(std::size_t count) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<std::int16_t>(static_cast<int>(i % 200) * 150 - 15000);
    }
    return samples;
}

inline std::string AsText(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The µ-law codes that the service's conversion gives for these samples.
inline std::vector<std::uint8_t> ULawOf(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> codes;
    for (std::int16_t sample : samples) {
        codes.push_back(LinearToULaw(sample));
    }
    return codes;
}

}  // namespace zentrana::test
