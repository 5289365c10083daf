#include "service/audio/wavheader.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "service/host/qxlogging.h"

namespace zentrana {

namespace {

constexpr std::size_t kMainHeaderBytes = 36;
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::uint32_t kBasicFmtBytes = 16;
// The fact chunk's body is taken to be 4 bytes whatever its size field says.
constexpr std::uint64_t kFactBodyBytes = 4;

// A run of header bytes read from the file in one piece; bytes past the end of the file read
// as zero, so a truncated header never reads outside the file.
template <std::size_t Size>
class THeaderBytes {
  public:
    THeaderBytes(const TWavByteSource& file, std::uint64_t offset) { file.ReadAt(offset, bytes_); }

    std::uint16_t U16(std::size_t at) const {
        return static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
    }
    std::uint32_t U32(std::size_t at) const {
        return static_cast<std::uint32_t>(U16(at)) | static_cast<std::uint32_t>(U16(at + 2)) << 16;
    }
    bool IdIs(std::size_t at, std::string_view id) const {
        return std::equal(
            id.begin(), id.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at),
            [](char c, std::uint8_t byte) { return static_cast<std::uint8_t>(c) == byte; });
    }

  private:
    std::array<std::uint8_t, Size> bytes_{};
};

void CheckMainHeader(const THeaderBytes<kMainHeaderBytes>& header) {
    if (!header.IdIs(0, "RIFF")) {
        WriteLog("Wave File: Wrong idRIFF");
    }
    if (!header.IdIs(8, "WAVE")) {
        WriteLog("Wave File: Wrong idWAVE");
    }
    if (!header.IdIs(12, "fmt ")) {
        WriteLog("Wave File: Wrong idFmt");
    }
    if (header.U16(20) != 1) {
        WriteLog("Wave File: Unknown format");
    }
}

}  // namespace

TWavInfo ReadWavHeader(const TWavByteSource& file) {
    const THeaderBytes<kMainHeaderBytes> header(file, 0);
    CheckMainHeader(header);

    TWavInfo info;
    info.channels = header.U16(22);
    info.samplerate = header.U32(24);
    info.bitspersample = header.U16(34);

    // A fmt chunk shorter than its 16 basic bytes has nothing extra to pass over.
    const std::uint32_t fmtSize = header.U32(16);
    const std::uint32_t fmtExtraBytes = fmtSize > kBasicFmtBytes ? fmtSize - kBasicFmtBytes : 0;
    std::uint64_t chunkAt = kMainHeaderBytes + std::uint64_t{fmtExtraBytes};
    THeaderBytes<kChunkHeaderBytes> chunk(file, chunkAt);
    if (chunk.IdIs(0, "fact")) {
        chunkAt += kChunkHeaderBytes + kFactBodyBytes;
        chunk = THeaderBytes<kChunkHeaderBytes>(file, chunkAt);
    }
    if (!chunk.IdIs(0, "data")) {
        WriteLog("Wave File: Wrong idData");
    }

    const std::uint32_t frameBytes = static_cast<std::uint32_t>(info.channels) *
                                     static_cast<std::uint32_t>(info.bitspersample) / 8;
    info.framecount = frameBytes == 0 ? 0 : chunk.U32(4) / frameBytes;
    info.dataoffset = std::min(chunkAt + kChunkHeaderBytes, file.size());
    return info;
}

TWavInfo ReadWavHeader(std::span<const std::uint8_t> file) {
    return ReadWavHeader(TSpanByteSource(file));
}

}  // namespace zentrana
