#include "service/audio/wavheader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "service/host/qxlogging.h"

namespace zentrana {

namespace {

constexpr std::size_t kMainHeaderBytes = 36;
constexpr std::uint64_t kFmtBodyAt = 20;
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::uint32_t kBasicFmtBytes = 16;
// A plain file's fact chunk holds only the 4-byte sample count.
constexpr std::uint64_t kFactBodyBytes = 4;

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// An extensible fmt body names its real format by a GUID after 24 bytes of fields.
constexpr std::uint32_t kExtensibleFmtBytes = 40;
constexpr std::uint64_t kSubFormatAt = kFmtBodyAt + 24;
constexpr std::size_t kGuidBytes = 16;
// 00000001-0000-0010-8000-00aa00389b71 as stored: the first three fields little-endian.
constexpr std::array<std::uint8_t, kGuidBytes> kPcmSubFormat{
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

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
    const std::array<std::uint8_t, Size>& bytes() const { return bytes_; }

  private:
    std::array<std::uint8_t, Size> bytes_{};
};

using TChunkHeader = THeaderBytes<kChunkHeaderBytes>;

bool IsIntegerPcm(const THeaderBytes<kMainHeaderBytes>& header, const TWavByteSource& file) {
    const std::uint16_t formatTag = header.U16(20);
    if (formatTag != kFormatExtensible) {
        return formatTag == kFormatPcm;
    }
    // A fmt chunk too short for the sub-format leaves the GUID's place to another chunk.
    return header.U32(16) >= kExtensibleFmtBytes &&
           THeaderBytes<kGuidBytes>(file, kSubFormatAt).bytes() == kPcmSubFormat;
}

void CheckMainHeader(const THeaderBytes<kMainHeaderBytes>& header, const TWavByteSource& file) {
    if (!header.IdIs(0, "RIFF")) {
        WriteLog("Wave File: Wrong idRIFF");
    }
    if (!header.IdIs(8, "WAVE")) {
        WriteLog("Wave File: Wrong idWAVE");
    }
    if (!header.IdIs(12, "fmt ")) {
        WriteLog("Wave File: Wrong idFmt");
    }
    if (!IsIntegerPcm(header, file)) {
        WriteLog("Wave File: Unknown format");
    }
}

// A fmt chunk shorter than its 16 basic bytes is read as if it had them.
std::uint64_t FmtBodyBytes(const THeaderBytes<kMainHeaderBytes>& header) {
    return std::max(header.U32(16), kBasicFmtBytes);
}

// The first "data" chunk after the fmt chunk, walking chunk by chunk: every chunk is its 8-byte
// header and its body, plus one pad byte when the body's size is odd.
std::optional<std::uint64_t> FindDataChunk(const TWavByteSource& file, std::uint64_t chunkAt) {
    while (chunkAt + kChunkHeaderBytes <= file.size()) {
        const TChunkHeader chunk(file, chunkAt);
        if (chunk.IdIs(0, "data")) {
            return chunkAt;
        }
        const std::uint64_t bodyBytes = chunk.U32(4);
        chunkAt += kChunkHeaderBytes + bodyBytes + bodyBytes % 2;
    }
    return std::nullopt;
}

// Where a chunk is expected when the fmt chunk is followed by the data chunk or by a 4-byte fact
// chunk and then the data chunk, with no pad byte after an odd fmt chunk.
std::uint64_t PlainDataChunkAt(const TWavByteSource& file, std::uint64_t fmtEnd) {
    if (TChunkHeader(file, fmtEnd).IdIs(0, "fact")) {
        return fmtEnd + kChunkHeaderBytes + kFactBodyBytes;
    }
    return fmtEnd;
}

// The data chunk's position. Writers that leave out the pad byte after an odd fmt chunk or
// misstate the fact chunk's size are read where the data chunk stands in a plain file; when no
// data chunk comes at all, the chunk in its place is taken as the data.
std::uint64_t LocateDataChunk(const TWavByteSource& file,
                              const THeaderBytes<kMainHeaderBytes>& header) {
    const std::uint64_t fmtBodyBytes = FmtBodyBytes(header);
    const std::uint64_t fmtEnd = kFmtBodyAt + fmtBodyBytes;
    if (const auto found = FindDataChunk(file, fmtEnd + fmtBodyBytes % 2)) {
        return *found;
    }
    const std::uint64_t plainAt = PlainDataChunkAt(file, fmtEnd);
    if (!TChunkHeader(file, plainAt).IdIs(0, "data")) {
        WriteLog("Wave File: Wrong idData");
    }
    return plainAt;
}

}  // namespace

TWavInfo ReadWavHeader(const TWavByteSource& file) {
    const THeaderBytes<kMainHeaderBytes> header(file, 0);
    CheckMainHeader(header, file);

    TWavInfo info;
    info.channels = header.U16(22);
    info.samplerate = header.U32(24);
    info.bitspersample = header.U16(34);

    const std::uint64_t chunkAt = LocateDataChunk(file, header);
    info.dataoffset = std::min(chunkAt + kChunkHeaderBytes, file.size());
    // A data chunk said to reach beyond the end of the file holds only what the file holds.
    const std::uint64_t dataBytes =
        std::min<std::uint64_t>(TChunkHeader(file, chunkAt).U32(4), file.size() - info.dataoffset);
    const std::uint32_t frameBytes = static_cast<std::uint32_t>(info.channels) *
                                     static_cast<std::uint32_t>(info.bitspersample) / 8;
    info.framecount = frameBytes == 0 ? 0 : static_cast<std::uint32_t>(dataBytes / frameBytes);
    return info;
}

TWavInfo ReadWavHeader(std::span<const std::uint8_t> file) {
    return ReadWavHeader(TSpanByteSource(file));
}

}  // namespace zentrana
