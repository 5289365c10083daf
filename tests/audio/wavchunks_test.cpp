#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/audio/globalaudioconversion.h"
#include "service/audio/wavheader.h"
#include "tests/audio/logfixture.h"
#include "tests/audio/wavbuilder.h"

extern char** environ;

namespace zentrana {
namespace {

using test::BuildRiff;
using test::ExtensibleFmtBody;
using test::FmtBody;
using test::Pcm16;
using test::RiffChunk;
using test::ULawOf;

std::vector<std::uint8_t> BytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Left and right a little apart, so that only averaging the two gives back the mono samples.
std::vector<std::int16_t> Stereo(const std::vector<std::int16_t>& mono) {
    std::vector<std::int16_t> interleaved;
    for (std::int16_t sample : mono) {
        interleaved.push_back(static_cast<std::int16_t>(sample + 100));
        interleaved.push_back(static_cast<std::int16_t>(sample - 100));
    }
    return interleaved;
}

// Runs a program found on the search path and waits for it; its exit status, or nothing when
// it cannot be started.
std::optional<int> RunProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        return std::nullopt;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class WavChunks : public test::LoggedTest {
  protected:
    std::vector<std::string> HeaderComplaints() { return LogLinesStartingWith("Wave File:"); }
};

TEST_F(WavChunks, FindsTheDataChunkWhereverWritersPutIt) {
    const std::vector<std::int16_t> tone = test::Ramp(301);
    const std::vector<std::uint8_t> pcm = Pcm16(tone);
    const RiffChunk fmt{"fmt ", FmtBody(1, 1, 8000, 16)};
    const RiffChunk data{"data", pcm};
    // What ffmpeg writes between fmt and data by default.
    const RiffChunk info{"LIST", BytesOf(std::string("INFOISFT\x0e\0\0\0Lavf59.27.100\0", 26))};
    // Bytes that would be heard if the chunk after the data were taken as audio.
    const RiffChunk trailer{"LIST", Pcm16(std::vector<std::int16_t>(50, 20000))};

    std::vector<std::uint8_t> cutShort = BuildRiff({fmt, data});
    cutShort.resize(cutShort.size() - 3);
    RiffChunk oddFmt = fmt;
    oddFmt.body.push_back(0);
    RiffChunk oddFmtWithoutPad = oddFmt;
    oddFmtWithoutPad.pad = false;
    RiffChunk streamedData = data;
    streamedData.size = 0xFFFFFFFF;
    RiffChunk shortExtensible{"fmt ", FmtBody(0xFFFE, 1, 8000, 16)};
    shortExtensible.body.insert(shortExtensible.body.end(), {0, 0});

    const struct {
        const char* layout;
        std::vector<std::uint8_t> file;
        std::vector<std::int16_t> samples;
        std::vector<std::string> complaints;
    } cases[] = {
        {"LIST between fmt and data", BuildRiff({fmt, info, data}), tone, {}},
        {"bext and cue before data, LIST after it",
         BuildRiff({fmt,
                    {"bext", std::vector<std::uint8_t>(602, 'b')},
                    {"cue ", std::vector<std::uint8_t>(28, 'c')},
                    data,
                    trailer}),
         tone,
         {}},
        {"odd-size chunk with its pad byte",
         BuildRiff({fmt, {"junk", BytesOf("abc")}, data, trailer}),
         tone,
         {}},
        {"odd-size fmt chunk with its pad byte", BuildRiff({oddFmt, data}), tone, {}},
        {"odd-size fmt chunk without its pad byte", BuildRiff({oddFmtWithoutPad, data}), tone, {}},
        {"fact chunk of 8 bytes",
         BuildRiff({fmt, {"fact", std::vector<std::uint8_t>(8, 0xFF)}, data}),
         tone,
         {}},
        {"data cut short in the middle of a sample", cutShort, {tone.begin(), tone.end() - 2}, {}},
        {"data size of a streaming writer", BuildRiff({fmt, info, streamedData}), tone, {}},
        {"extensible PCM, stereo, 12 valid bits in 16",
         BuildRiff({{"fmt ", ExtensibleFmtBody(2, 8000, 16, 12, test::kPcmSubFormat)},
                    info,
                    {"data", Pcm16(Stereo(tone))}}),
         tone,
         {}},
        // Read from the values found, as any other format that is not integer PCM.
        {"extensible float",
         BuildRiff({{"fmt ", ExtensibleFmtBody(1, 8000, 16, 16, test::kFloatSubFormat)}, data}),
         tone,
         {"Wave File: Unknown format"}},
        {"extensible fmt too short for its sub-format",
         BuildRiff({shortExtensible, data}),
         tone,
         {"Wave File: Unknown format"}},
        // The chunk in the data chunk's place is taken as the data.
        {"no data chunk at all",
         BuildRiff({fmt, {"LIST", pcm}}),
         tone,
         {"Wave File: Wrong idData"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const std::size_t complaintsBefore = HeaderComplaints().size();

        const TWavInfo info = ReadWavHeader(c.file);

        const std::vector<std::string> complaints = HeaderComplaints();
        EXPECT_EQ(std::vector<std::string>(complaints.begin() + complaintsBefore, complaints.end()),
                  c.complaints);
        EXPECT_EQ(info.framecount, c.samples.size());
        EXPECT_EQ(ConvertWavToULaw(c.file), ULawOf(c.samples));
    }
}

TEST_F(WavChunks, ReadsTheWholeOfAFileThatFfmpegWrote) {
    const auto wav = home.path() / "sine.wav";
    const auto raw = home.path() / "sine.raw";
    const std::vector<std::string> quiet{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel",
                                         "error"};
    std::vector<std::string> make = quiet;
    make.insert(make.end(), {"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-ar", "8000",
                             "-ac", "1", "-y", wav.string()});
    const std::optional<int> made = RunProgram(make);
    if (!made) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    ASSERT_EQ(made, 0);
    ASSERT_EQ(test::ReadWholeFile(wav).substr(36, 4), "LIST")
        << "the file must hold a chunk between fmt and data";
    // ffmpeg's own reading of the samples.
    std::vector<std::string> decode = quiet;
    decode.insert(decode.end(),
                  {"-i", wav.string(), "-f", "s16le", "-acodec", "pcm_s16le", "-y", raw.string()});
    ASSERT_EQ(RunProgram(decode), 0);
    const std::string decoded = test::ReadWholeFile(raw);
    std::vector<std::int16_t> samples;
    for (std::size_t i = 0; i + 1 < decoded.size(); i += 2) {
        samples.push_back(
            static_cast<std::int16_t>(static_cast<std::uint8_t>(decoded[i]) |
                                      static_cast<std::uint8_t>(decoded[i + 1]) << 8));
    }
    ASSERT_EQ(samples.size(), 16000u);

    const auto ulaw = LoadWavAsULaw(wav.string());

    ASSERT_TRUE(ulaw.has_value());
    EXPECT_EQ(ulaw->size(), samples.size());
    EXPECT_EQ(*ulaw, ULawOf(samples));
    EXPECT_TRUE(HeaderComplaints().empty());
}

}  // namespace
}  // namespace zentrana
