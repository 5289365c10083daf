/*
 * Turns WAV audio into 8000 Hz mono µ-law bytes, and also offers the separate steps of resampling
 * to 16-bit PCM and encoding 16-bit PCM. ConvertWavToULaw reads the header, sizes a TFramePicker
 * from it, then streams the data chunk through FeedFrames in runs of about 256 KB. Each picked
 * sample is encoded straight away through a 65536-entry table. LoadWavAsULaw opens a file and
 * hands it to that path, and ResampleWave does the picking on bytes already in memory.
 */
#include "service/audio/globalaudioconversion.h"

#include <algorithm>
#include <array>

#include "service/audio/framepicker.h"
#include "service/audio/wavheader.h"
#include "service/host/qxlogging.h"

namespace zentrana {

namespace {

constexpr int kULawClip = 32635;
constexpr int kULawBias = 132;
// Small enough to stay in the processor's cache while it is converted.
constexpr std::size_t kReadChunkBytes = 256 * 1024;

// Position of the highest set bit of each byte value (0 for 0 and 1).
constexpr std::array<std::uint8_t, 256> kULawExponent = [] {
    // Each entry is one more than the entry for half its index, so table[255] is 7 and table[8] is
    // 3.
    std::array<std::uint8_t, 256> table{};
    for (int value = 2; value < 256; ++value) {
        table[value] = static_cast<std::uint8_t>(table[value / 2] + 1);
    }
    return table;
}();

// Worked example for 1000: the magnitude is 1132, 1132 >> 7 is 8, giving exponent 3; the mantissa
// is (1132 >> 6) & 0x0F, which is 1; and ~0x31 gives 0xCE.
std::uint8_t EncodeULaw(std::int16_t sample) {
    const int value = sample;
    const int sign = value < 0 ? 0x80 : 0;
    // The clip keeps magnitude plus bias at most 32767, so the shift by 7 gives at most 255 and
    // stays inside the exponent table. Working in int lets -32768 be negated without overflow.
    const int magnitude = std::min(value < 0 ? -value : value, kULawClip) + kULawBias;
    const int exponent = kULawExponent[(magnitude >> 7) & 0xFF];
    const int mantissa = (magnitude >> (exponent + 3)) & 0x0F;
    const auto code = static_cast<std::uint8_t>(~(sign | exponent << 4 | mantissa) & 0xFF);
    // Only the most negative samples reach 0: -32768 gives exponent 7 and mantissa 15, which with
    // the sign makes ~0xFF.
    return code == 0 ? 0x02 : code;
}

// Every 16-bit sample encoded once: 64 KB that stay in the cache during a conversion.
const std::array<std::uint8_t, 65536>& ULawTable() {
    // Built once, on the first call; initialising a function-local static is thread-safe in C++.
    static const auto* table = [] {
        auto* codes = new std::array<std::uint8_t, 65536>;
        // The index is the sample's bit pattern, so negative samples fill the upper half; -1 lands
        // at 65535.
        for (int sample = -32768; sample <= 32767; ++sample) {
            (*codes)[static_cast<std::uint16_t>(sample)] =
                EncodeULaw(static_cast<std::int16_t>(sample));
        }
        return codes;
    }();
    return *table;
}

void AppendSample(std::vector<std::uint8_t>& out, std::int16_t sample) {
    const auto bits = static_cast<std::uint16_t>(sample);
    out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    out.push_back(static_cast<std::uint8_t>(bits >> 8));
}

bool IsCarriedSampleSize(std::uint16_t bitspersample) {
    return bitspersample == 8 || bitspersample == 16 || bitspersample == 32;
}

bool FitsOutputLimit(const TFramePicker& picker, std::uint64_t frames) {
    return picker.MostSamplesFor(frames) <= kMostULawSamples;
}

// Feeds the data chunk to the picker run by run; returns false when the file could not be
// read to the end of its frames.
template <typename Sink>
bool FeedFrames(const TWavByteSource& file, std::uint64_t offset, std::uint64_t frames,
                TFramePicker& picker, Sink&& sink) {
    const std::size_t frameBytes = picker.framebytes();
    // At least one frame per run, even when a single frame is larger than the chunk. With 4-byte
    // frames a run is 65536 frames.
    const std::size_t runFrames = std::max<std::size_t>(1, kReadChunkBytes / frameBytes);
    std::vector<std::uint8_t> run(runFrames * frameBytes);
    for (std::uint64_t done = 0; done < frames;) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(runFrames, frames - done));
        const std::size_t got =
            file.ReadAt(offset + done * frameBytes, {run.data(), wanted * frameBytes});
        // A trailing partial frame is not fed to the picker, and the short read then ends the
        // loop.
        const std::size_t whole = got / frameBytes;
        picker.Feed(run.data(), whole, sink);
        done += whole;
        if (whole < wanted) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::uint8_t LinearToULaw(std::int16_t sample) {
    return ULawTable()[static_cast<std::uint16_t>(sample)];
}

std::vector<std::uint8_t> PcmToULaw(std::span<const std::uint8_t> pcm16) {
    std::vector<std::uint8_t> ulaw(pcm16.size() / 2);
    for (std::size_t i = 0; i < ulaw.size(); ++i) {
        ulaw[i] = LinearToULaw(static_cast<std::int16_t>(
            static_cast<std::uint16_t>(pcm16[2 * i] | pcm16[2 * i + 1] << 8)));
    }
    return ulaw;
}

std::vector<std::uint8_t> ResampleWave(std::span<const std::uint8_t> pcm, std::uint32_t framecount,
                                       std::uint32_t samplerate, std::uint16_t bitspersample,
                                       std::uint16_t channels) {
    TFramePicker picker(samplerate, bitspersample, channels);
    if (framecount == 0 || !picker.usable()) {
        return {};
    }
    const std::uint64_t frames =
        std::min<std::uint64_t>(framecount, pcm.size() / picker.framebytes());
    if (!FitsOutputLimit(picker, frames)) {
        return {};
    }
    std::vector<std::uint8_t> out;
    // Two bytes per sample, up to the sure bound, so appending never reallocates.
    out.reserve(2 * picker.MostSamplesFor(frames));
    picker.Feed(pcm.data(), static_cast<std::size_t>(frames),
                [&out](std::int16_t sample) { AppendSample(out, sample); });
    return out;
}

std::vector<std::uint8_t> ConvertWavToULaw(const TWavByteSource& file) {
    const TWavInfo info = ReadWavHeader(file);
    WriteLog("RTPSend: Resampling audio file");
    // Only logged here; a size of 0 or an unsupported size makes the picker unusable, and the
    // result stays empty.
    if (info.bitspersample != 0 && !IsCarriedSampleSize(info.bitspersample)) {
        WriteLog("RTPSend: Unsupported sample size of " + std::to_string(info.bitspersample) +
                 " bits; the audio is left out");
    }
    // 16000 Hz files go through as 15999 Hz: an exact ratio of 1/2 would round half of the
    // positions to even and pick frames in uneven pairs.
    const std::uint32_t rate = info.samplerate == 16000 ? 15999 : info.samplerate;
    TFramePicker picker(rate, info.bitspersample, info.channels);
    std::vector<std::uint8_t> ulaw;
    if (info.framecount != 0 && picker.usable()) {
        const std::uint64_t frames = std::min<std::uint64_t>(
            info.framecount, (file.size() - info.dataoffset) / picker.framebytes());
        if (!FitsOutputLimit(picker, frames)) {
            WriteLog("RTPSend: The audio would last longer than 4 hours; it is left out");
        } else {
            // Written through a pointer: a call in the loop would take the position out of
            // its register on every frame.
            ulaw.resize(picker.MostSamplesFor(frames));
            const std::uint8_t* codes = ULawTable().data();
            std::uint8_t* next = ulaw.data();
            std::uint8_t* const end = next + ulaw.size();
            const bool complete = FeedFrames(
                file, info.dataoffset, frames, picker, [&next, end, codes](std::int16_t sample) {
                    if (next != end) {
                        *next++ = codes[static_cast<std::uint16_t>(sample)];
                    }
                });
            ulaw.resize(static_cast<std::size_t>(next - ulaw.data()));
            // A read that stops short while the source reports no error is not logged; the shorter
            // audio is simply returned.
            if (!complete && !file.error().empty()) {
                WriteLog("Warning: Unable to read all of the audio file: " + file.error());
            }
        }
    }
    // Logged even when the result is empty.
    WriteLog("RTPSend: Converting audio to uLaw");
    return ulaw;
}

std::vector<std::uint8_t> ConvertWavToULaw(std::span<const std::uint8_t> file) {
    return ConvertWavToULaw(TSpanByteSource(file));
}

std::optional<std::vector<std::uint8_t>> LoadWavAsULaw(const std::string& filename) {
    WriteLog("SIP RTP Send - Loading WAV file: " + filename);
    const TFileByteSource file(filename);
    if (!file.opened()) {
        WriteLog("Warning: Unable to open audio file: " + filename + " " + file.error());
        return std::nullopt;
    }
    return ConvertWavToULaw(file);
}

}  // namespace zentrana
