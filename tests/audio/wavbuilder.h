#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace zentrana::test
