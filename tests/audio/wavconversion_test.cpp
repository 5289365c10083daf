#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "service/audio/globalaudioconversion.h"
#include "service/audio/wavheader.h"
#include "service/audio/wavsource.h"
#include "tests/audio/logfixture.h"
#include "tests/audio/wavbuilder.h"

namespace zentrana {
namespace {

using test::BuildWav;
using test::Pcm16;
using test::ULawOf;
using test::WavFields;

std::vector<std::int16_t> Samples16(const std::vector<std::uint8_t>& pcm) {
    std::vector<std::int16_t> samples;
    for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
        samples.push_back(static_cast<std::int16_t>(pcm[i] | pcm[i + 1] << 8));
    }
    return samples;
}

class WavToULaw : public test::LoggedTest {
  protected:
    std::vector<std::string> HeaderComplaints() { return LogLinesStartingWith("Wave File:"); }
};

TEST_F(WavToULaw, EncodesAnEightKilohertzMonoFileSampleForSample) {
    const std::vector<std::int16_t> samples = test::Ramp(1001);
    const auto file = WriteFile("plain.wav", BuildWav({}, Pcm16(samples)));
    ASSERT_EQ(std::filesystem::file_size(file), 44u + 2002u);

    const auto ulaw = LoadWavAsULaw(file.string());

    ASSERT_TRUE(ulaw.has_value());
    EXPECT_EQ(*ulaw, ULawOf(samples));
    EXPECT_TRUE(HeaderComplaints().empty());
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "SIP RTP Send - Loading WAV file: " + file.string(),
                              "RTPSend: Resampling audio file",
                              "RTPSend: Converting audio to uLaw",
                          }));
}

TEST_F(WavToULaw, ReadsAnExtendedFmtChunkAndAFactChunkWithoutComplaint) {
    WavFields fields;
    fields.fmtSize = 18;
    fields.fact = true;
    const std::vector<std::int16_t> samples = test::Ramp(300);
    const std::vector<std::uint8_t> file = BuildWav(fields, Pcm16(samples));

    const TWavInfo info = ReadWavHeader(file);

    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samplerate, 8000u);
    EXPECT_EQ(info.bitspersample, 16);
    EXPECT_EQ(info.framecount, 300u);
    EXPECT_EQ(info.dataoffset, 38u + 12u + 8u);
    EXPECT_EQ(ConvertWavToULaw(file), ULawOf(samples));
    EXPECT_TRUE(HeaderComplaints().empty());
}

TEST_F(WavToULaw, LogsEachHeaderFaultOnceAndConvertsFromTheValuesFound) {
    struct Case {
        const char* complaint;
        void (*spoil)(WavFields&);
    };
    const Case cases[] = {
        {"Wave File: Wrong idRIFF", [](WavFields& s) { s.riffId = "RIFX"; }},
        {"Wave File: Wrong idWAVE", [](WavFields& s) { s.waveId = "wave"; }},
        {"Wave File: Wrong idFmt", [](WavFields& s) { s.fmtId = "FMT "; }},
        {"Wave File: Unknown format", [](WavFields& s) { s.formatTag = 3; }},
        // Another chunk where the data chunk should be: its size and body are taken as data.
        {"Wave File: Wrong idData", [](WavFields& s) { s.dataId = "LIST"; }},
    };
    const std::vector<std::int16_t> samples = test::Ramp(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.complaint);
        WavFields fields;
        c.spoil(fields);
        const auto file = WriteFile("spoilt.wav", BuildWav(fields, Pcm16(samples)));
        const std::size_t complaintsBefore = HeaderComplaints().size();

        const auto ulaw = LoadWavAsULaw(file.string());

        ASSERT_TRUE(ulaw.has_value());
        EXPECT_EQ(*ulaw, ULawOf(samples));
        const std::vector<std::string> complaints = HeaderComplaints();
        ASSERT_EQ(complaints.size(), complaintsBefore + 1);
        EXPECT_EQ(complaints.back(), c.complaint);
    }
}

TEST_F(WavToULaw, AMissingFileIsAWarningAndNoAudio) {
    const std::string missing = (home.path() / "missing.wav").string();

    EXPECT_FALSE(LoadWavAsULaw(missing).has_value());
    EXPECT_EQ(LogLinesStartingWith("Warning:"),
              (std::vector<std::string>{"Warning: Unable to open audio file: " + missing +
                                        " No such file or directory"}));
    EXPECT_FALSE(LoadWavAsULaw(home.path().string()).has_value()) << "a folder is no file";
}

TEST_F(WavToULaw, ConvertsOnlyTheFramesPresentWhenTheDataSizeIsTooLarge) {
    WavFields fields;
    fields.dataSize = 1000;
    const std::vector<std::int16_t> samples = test::Ramp(50);

    EXPECT_EQ(ConvertWavToULaw(BuildWav(fields, Pcm16(samples))), ULawOf(samples));
}

TEST_F(WavToULaw, ConvertsSixteenKilohertzAsFifteenThousandNineHundredNinetyNine) {
    // Even frames hold one value, odd frames another: a steady pick of every other frame
    // yields only the first, while an exact ratio of 1/2 would mix both.
    WavFields fields;
    fields.samplerate = 16000;
    std::vector<std::int16_t> samples(1600);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = i % 2 == 0 ? 1000 : -1000;
    }

    const std::vector<std::uint8_t> ulaw = ConvertWavToULaw(BuildWav(fields, Pcm16(samples)));

    EXPECT_EQ(ulaw, std::vector<std::uint8_t>(800, LinearToULaw(1000)));
}

// The loader converts in one pass through a small buffer; it must give what the two steps give
// on the whole data, also where its buffer ends in the middle of the data.
TEST_F(WavToULaw, ConvertsInOnePassWhatResamplingAndEncodingGive) {
    const struct {
        std::uint32_t rate;
        std::uint16_t bits;
        std::uint16_t channels;
        std::uint32_t frames;
    } cases[] = {
        {44100, 16, 2, 100000}, {11025, 8, 1, 300000}, {22050, 32, 1, 70000},
        {48000, 16, 3, 50000},  {8000, 16, 1, 150000}, {16000, 16, 1, 140000},
    };
    std::mt19937 random(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.bits) + " bits, " +
                     std::to_string(c.channels) + " channels");
        std::vector<std::uint8_t> pcm(std::size_t{c.frames} * c.channels * c.bits / 8);
        for (std::uint8_t& byte : pcm) {
            byte = static_cast<std::uint8_t>(random());
        }
        WavFields fields;
        fields.samplerate = c.rate;
        fields.bitspersample = c.bits;
        fields.channels = c.channels;
        const std::uint32_t rate = c.rate == 16000 ? 15999 : c.rate;

        const std::vector<std::uint8_t> ulaw = ConvertWavToULaw(BuildWav(fields, pcm));

        EXPECT_EQ(ulaw, PcmToULaw(ResampleWave(pcm, c.frames, rate, c.bits, c.channels)));
        EXPECT_NEAR(static_cast<double>(ulaw.size()), c.frames * 8000.0 / rate, 1.0);
    }
}

// A file that cannot be read beyond a point, as a failing disk would leave it.
class TBrokenSource final : public TWavByteSource {
  public:
    TBrokenSource(std::vector<std::uint8_t> bytes, std::size_t readable)
        : bytes_(std::move(bytes)), readable_(readable) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        const std::size_t end = std::min<std::size_t>(readable_, offset + out.size());
        if (offset >= end) {
            return 0;
        }
        std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
                  bytes_.begin() + static_cast<std::ptrdiff_t>(end), out.begin());
        return end - static_cast<std::size_t>(offset);
    }
    std::string error() const override { return "Input/output error"; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t readable_;
};

TEST_F(WavToULaw, KeepsTheAudioReadBeforeAReadErrorAndSaysSo) {
    const std::vector<std::int16_t> samples = test::Ramp(200000);
    // The error strikes in the middle of the 1000th sample.
    const TBrokenSource file(BuildWav({}, Pcm16(samples)), 44 + 2 * 1000 + 1);

    const std::vector<std::uint8_t> ulaw = ConvertWavToULaw(file);

    EXPECT_EQ(ulaw, ULawOf({samples.begin(), samples.begin() + 1000}));
    EXPECT_EQ(LogLinesStartingWith("Warning:"),
              (std::vector<std::string>{
                  "Warning: Unable to read all of the audio file: Input/output error"}));
}

TEST(ResampleWave, AveragesStereoAndPicksTheNearestFramesOf44100Hz) {
    // Frame i holds -i and -(i + 1): the truncated mean -i names the frame that was picked.
    constexpr std::size_t kFrames = 44100;
    std::vector<std::int16_t> interleaved;
    for (std::size_t i = 0; i < kFrames; ++i) {
        interleaved.push_back(static_cast<std::int16_t>(-static_cast<int>(i % 30000)));
        interleaved.push_back(static_cast<std::int16_t>(-static_cast<int>(i % 30000) - 1));
    }

    const std::vector<std::int16_t> out =
        Samples16(ResampleWave(Pcm16(interleaved), kFrames, 44100, 16, 2));

    ASSERT_NEAR(static_cast<double>(out.size()), 8000.0, 1.0);
    for (std::size_t i = 1; i < out.size() && i < 5000; ++i) {
        const int gap = out[i - 1] - out[i];  // frames between two picks
        ASSERT_TRUE(gap == 5 || gap == 6) << "pick " << i << " gap " << gap;
    }
}

// The documented rule, step by step: the position rounded half to even after each frame says
// how many samples have been written by then.
std::vector<std::int16_t> NearestFramesByRounding(const std::vector<std::int16_t>& mono,
                                                  std::uint32_t rate) {
    std::vector<std::int16_t> out;
    const double ratio = 8000.0 / rate;
    double position = 0;
    for (std::int16_t sample : mono) {
        position += ratio;
        while (static_cast<double>(out.size()) < std::nearbyint(position)) {
            out.push_back(sample);
        }
    }
    return out;
}

TEST(ResampleWave, PicksTheFramesThatRoundingThePositionPicks) {
    std::mt19937 random(11);
    std::vector<std::int16_t> mono(200000);
    for (std::int16_t& sample : mono) {
        sample = static_cast<std::int16_t>(random());
    }
    // 16000 Hz gives positions exactly half way, where rounding goes to even.
    for (std::uint32_t rate : {16000u, 44100u, 11025u, 48000u, 32000u, 8000u, 7999u, 6000u}) {
        EXPECT_EQ(Samples16(ResampleWave(Pcm16(mono), static_cast<std::uint32_t>(mono.size()), rate,
                                         16, 1)),
                  NearestFramesByRounding(mono, rate))
            << rate << " Hz";
    }
}

TEST(ResampleWave, ReadsEightAndThirtyTwoBitSamples) {
    // 8-bit samples are unsigned and scaled; 32-bit samples are taken unscaled and clamp.
    EXPECT_EQ(Samples16(ResampleWave(std::vector<std::uint8_t>{0, 128, 255, 64}, 4, 8000, 8, 1)),
              (std::vector<std::int16_t>{-32768, 0, 32512, -16384}));
    std::vector<std::uint8_t> pcm32;
    for (std::uint32_t value : {100u, 70000u, static_cast<std::uint32_t>(-70000)}) {
        test::AppendU32(pcm32, value);
    }
    EXPECT_EQ(Samples16(ResampleWave(pcm32, 3, 8000, 32, 1)),
              (std::vector<std::int16_t>{100, 32767, -32768}));
}

TEST(ResampleWave, RepeatsFramesWhenTheRateIsBelow8000) {
    EXPECT_EQ(Samples16(ResampleWave(Pcm16({1, 2, 3}), 3, 4000, 16, 1)),
              (std::vector<std::int16_t>{1, 1, 2, 2, 3, 3}));
}

TEST(ResampleWave, GivesNothingForAZeroInput) {
    const std::vector<std::uint8_t> pcm = Pcm16(test::Ramp(100));
    const struct {
        std::uint32_t frames;
        std::uint32_t rate;
        std::uint16_t bits;
        std::uint16_t channels;
    } cases[] = {
        {0, 8000, 16, 1},   {100, 0, 16, 1},   {100, 8000, 0, 1},
        {100, 8000, 16, 0}, {100, 8000, 4, 1},  // a frame smaller than a byte
        {33, 8000, 24, 1},                      // a sample size that is not carried
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(ResampleWave(pcm, c.frames, c.rate, c.bits, c.channels).empty())
            << c.frames << " frames, " << c.rate << " Hz, " << c.bits << " bits, " << c.channels
            << " channels";
    }
}

TEST_F(WavToULaw, ZeroChannelsBitsOrRateInTheHeaderGiveNoAudio) {
    for (auto spoil :
         {+[](WavFields& s) { s.channels = 0; }, +[](WavFields& s) { s.bitspersample = 0; },
          +[](WavFields& s) { s.samplerate = 0; }}) {
        WavFields fields;
        spoil(fields);
        EXPECT_TRUE(ConvertWavToULaw(BuildWav(fields, Pcm16(test::Ramp(100)))).empty());
    }
}

TEST_F(WavToULaw, NeverReadsBeyondTruncatedOrGarbageFiles) {
    WavFields extended;
    extended.fmtSize = 40;
    extended.fact = true;
    std::vector<std::vector<std::uint8_t>> files;
    for (const WavFields& fields : {WavFields{}, extended}) {
        const std::vector<std::uint8_t> whole = BuildWav(fields, Pcm16(test::Ramp(40)));
        for (std::size_t length = 0; length <= whole.size(); ++length) {
            files.emplace_back(whole.begin(), whole.begin() + length);
        }
    }
    for (std::uint32_t fmtSize : {0u, 15u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        WavFields fields;
        fields.fmtSize = fmtSize;
        files.push_back(BuildWav(fields, Pcm16(test::Ramp(40))));
    }
    for (std::uint16_t channels : {1, 3, 7, 65535}) {
        WavFields fields;
        fields.channels = channels;
        fields.bitspersample = 32;
        fields.samplerate = 7;
        fields.dataSize = 0xFFFFFFFF;
        files.push_back(BuildWav(fields, Pcm16(test::Ramp(40))));
    }
    std::mt19937 random(20240611);
    for (int i = 0; i < 300; ++i) {
        std::vector<std::uint8_t> garbage(random() % 120);
        for (std::uint8_t& byte : garbage) {
            byte = static_cast<std::uint8_t>(random());
        }
        // Keep the rate high enough that a made-up frame count cannot ask for gigabytes.
        if (garbage.size() >= 28) {
            garbage[26] = garbage[27] = 0;
            garbage[25] |= 0x10;
        }
        files.push_back(std::move(garbage));
    }

    for (const std::vector<std::uint8_t>& file : files) {
        const TWavInfo info = ReadWavHeader(file);
        ASSERT_LE(info.dataoffset, file.size());
        const std::vector<std::uint8_t> ulaw = ConvertWavToULaw(file);
        // At most one output sample per 125 µs of the input that is really there.
        const std::size_t frameBytes = std::size_t{info.channels} * info.bitspersample / 8;
        if (frameBytes == 0 || info.samplerate == 0) {
            EXPECT_TRUE(ulaw.empty());
            continue;
        }
        const double seconds = static_cast<double>((file.size() - info.dataoffset) / frameBytes) /
                               (info.samplerate == 16000 ? 15999 : info.samplerate);
        EXPECT_LE(static_cast<double>(ulaw.size()), seconds * 8000 + 1);
    }
}

}  // namespace
}  // namespace zentrana
