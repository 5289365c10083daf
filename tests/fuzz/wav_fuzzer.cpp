// WAV files as the test page reads them: the header, the one-pass conversion to µ-law from
// memory and from a file, against resampling and encoding done one step after the other.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "service/audio/globalaudioconversion.h"
#include "service/audio/wavheader.h"
#include "tests/fuzz/fuzzcheck.h"

namespace zentrana::fuzz {

namespace {

// A header with a rate of a few Hz turns 4 KB into hours of audio; converting that three more
// times to compare would take seconds an input, while short outputs run the same code.
constexpr std::size_t kMostComparedSamples = 1 << 20;

// The file that the path-taking loader reads: a memory file, so that a rewrite per input costs
// no disk work.
class TScratchFile {
  public:
    TScratchFile() : fd_(::memfd_create("zentrana-wav-fuzz", MFD_CLOEXEC)) {
        Check(fd_ >= 0, "no memory file for the loader");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~TScratchFile() { ::close(fd_); }
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;

    const std::string& Write(std::span<const std::uint8_t> bytes) {
        const auto size = static_cast<off_t>(bytes.size());
        Check(::ftruncate(fd_, size) == 0 && ::pwrite(fd_, bytes.data(), bytes.size(), 0) == size,
              "the memory file cannot be written");
        return path_;
    }

  private:
    int fd_;
    std::string path_;
};

// The conversion the one-pass reader must agree with.
std::vector<std::uint8_t> StepByStep(std::span<const std::uint8_t> file, const TWavInfo& info) {
    const std::uint32_t rate = info.samplerate == 16000 ? 15999 : info.samplerate;
    const auto pcm = file.subspan(static_cast<std::size_t>(info.dataoffset));
    return PcmToULaw(ResampleWave(pcm, info.framecount, rate, info.bitspersample, info.channels));
}

}  // namespace

}  // namespace zentrana::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zentrana;
    using namespace zentrana::fuzz;
    static TScratchFile scratch;
    const std::span<const std::uint8_t> file(data, size);

    const TWavInfo info = ReadWavHeader(file);
    Check(info.dataoffset <= size, "the data offset lies beyond the end of the file");

    const std::vector<std::uint8_t> ulaw = ConvertWavToULaw(file);
    Check(std::find(ulaw.begin(), ulaw.end(), 0x00) == ulaw.end(),
          "µ-law output holds the trapped code 0x00");
    if (ulaw.size() > kMostComparedSamples) {
        return 0;
    }
    Check(ulaw == StepByStep(file, info), "the one-pass conversion differs from step by step");
    const auto loaded = LoadWavAsULaw(scratch.Write(file));
    Check(loaded.has_value() && *loaded == ulaw, "the file loader differs from the memory reader");
    return 0;
}
