// bench_ulaw: time to load and convert a long 44.1 kHz 16-bit stereo WAV file to 8000 Hz µ-law,
// the work the RTP sender does before the first packet of a page.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/arguments.h"
#include "bench/benchmain.h"
#include "bench/stats.h"
#include "bench/temporaryfolder.h"
#include "service/audio/globalaudioconversion.h"

using namespace zentrana;
using namespace zentrana::bench;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// 44100 frames per second; with kChannels and 16-bit samples each frame takes 4 bytes.
constexpr std::uint32_t kRate = 44100;
constexpr std::uint16_t kChannels = 2;
// Only printed next to the median for the reader to compare; the exit code does not depend on it.
constexpr double kTargetMs = 120;

struct Options {
    int seconds = 600;
    int runs = 5;
    bool help = false;
    std::string error;
};

constexpr const char* kUsage =
    "Usage: bench_ulaw [--seconds S] [--runs M]\n"
    "\n"
    "Writes an S-second (default 600) 44100 Hz 16-bit stereo WAV file to a temporary folder,\n"
    "then loads and converts it to 8000 Hz µ-law (LoadWavAsULaw) M times (default 5).\n"
    "Prints each run (wall and processor time) and the medians; the target for 600 s is a\n"
    "median below 120 ms.\n";

// Seconds are limited to 1..3600 and runs to 1..100; anything else becomes the error text.
Options ParseOptions(int argc, char** argv) {
    Options options;
    options.error = ReadOptions(
        argc, argv,
        {
            {"--seconds",
             [&](const std::string& v) { return ParseNumber(v, 1, 3600, options.seconds); }},
            {"--runs", [&](const std::string& v) { return ParseNumber(v, 1, 100, options.runs); }},
        },
        options.help);
    return options;
}

// Writes the lowest byte first; e.g. 44100 (0xAC44) in 4 bytes gives 0x44, 0xAC, 0x00, 0x00, as
// the WAV header expects.
void PutLe(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.put(static_cast<char>(value >> (8 * i)));
    }
}

// Two tones a little apart, so that left and right differ in every frame.
bool WriteStereoWav(const fs::path& file, std::uint32_t frames) {
    std::ofstream out(file, std::ios::binary);
    // Two 16-bit samples per frame; 600 s gives 26,460,000 frames and 105,840,000 bytes, and even
    // 3600 s stays well inside 32 bits.
    const std::uint32_t dataBytes = frames * kChannels * 2;
    out.write("RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: the 36 header bytes that follow plus
    // the data.
    PutLe(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    // PCM format chunk: 16 bytes long, format 1, then rate, byte rate 44100 × 2 × 2 = 176400,
    // block size 4 and 16 bits.
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, kChannels, 2);
    PutLe(out, kRate, 4);
    PutLe(out, kRate * kChannels * 2, 4);
    PutLe(out, kChannels * 2, 2);
    PutLe(out, 16, 2);
    out.write("data", 4);
    PutLe(out, dataBytes, 4);
    std::vector<char> block;
    // Samples go out in blocks of 65536 frames (256 KiB), so memory stays bounded however long the
    // file is.
    constexpr std::uint32_t kBlockFrames = 1 << 16;
    for (std::uint32_t first = 0; first < frames; first += kBlockFrames) {
        block.clear();
        for (std::uint32_t frame = first; frame < frames && frame < first + kBlockFrames; ++frame) {
            const double t = static_cast<double>(frame) / kRate;
            // Left at 440 Hz, right at 445 Hz; an amplitude of 12000 stays inside the int16 range.
            for (double tone : {440.0, 445.0}) {
                const auto sample =
                    static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * tone * t));
                block.push_back(static_cast<char>(sample & 0xFF));
                block.push_back(static_cast<char>((sample >> 8) & 0xFF));
            }
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    // False if any write or put above failed, since the stream keeps its failure state.
    return static_cast<bool>(out);
}

// Processor time of the calling thread: less disturbed than the wall time on a busy machine.
double ThreadCpuMilliseconds() {
    // Counts only the calling thread's processor time, so sleeps and time spent waiting on the
    // disk are not in it.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

int Run(const Options& options) {
    const TemporaryFolder folder("zentrana-bench");
    const fs::path file = folder.path() / "long.wav";
    // Fits in 32 bits: at most 3600 × 44100 = 158,760,000 frames.
    const auto frames = static_cast<std::uint32_t>(options.seconds) * kRate;
    if (!WriteStereoWav(file, frames)) {
        std::cerr << "bench_ulaw: cannot write " << file << "\n";
        return 1;
    }
    // For the default 600 s this prints 105.8 MB: 105,840,000 data bytes plus the 44-byte header.
    std::printf("%d s of 44100 Hz 16-bit stereo: %.1f MB\n", options.seconds,
                static_cast<double>(fs::file_size(file)) / 1e6);

    std::vector<double> times;
    std::vector<double> cpuTimes;
    for (int run = 1; run <= options.runs; ++run) {
        const double cpuBegan = ThreadCpuMilliseconds();
        const auto began = Clock::now();
        // Reads the file from disk on every run, so the file read is part of each time; a failed
        // load still counts as a run and prints 0 bytes.
        const auto ulaw = LoadWavAsULaw(file.string());
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
        const double cpuMs = ThreadCpuMilliseconds() - cpuBegan;
        times.push_back(ms);
        cpuTimes.push_back(cpuMs);
        std::printf("run %d: %8.1f ms (cpu %6.1f ms), %zu µ-law bytes\n", run, ms, cpuMs,
                    ulaw ? ulaw->size() : 0);
    }
    // Wall and processor medians side by side show how much of the wall time was spent outside
    // this thread's computation.
    std::printf("median %.1f ms (cpu %.1f ms), maximum %.1f ms (target for 600 s: below %.0f ms)\n",
                Median(times), Median(cpuTimes), Maximum(times), kTargetMs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmark("bench_ulaw", kUsage, argc, argv, ParseOptions, Run);
}
