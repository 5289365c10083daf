// bench_logflood: the service log's writer under a flood of distinct and of repeated lines.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/arguments.h"
#include "bench/benchmain.h"
#include "bench/temporaryfolder.h"
#include "service/host/qxlogging.h"

using namespace zentrana;
using namespace zentrana::bench;
using Clock = std::chrono::steady_clock;

namespace {

// Measures how fast the service's logging functions take a flood of lines and what ends up on
// disk. Run floods twice, first with distinct lines and then with one repeated line. Each Flood
// starts logging in a fresh temporary folder with the size and file-count limits from the options,
// times WriteLog for every line plus FlushLog, and stops logging. It then sums up the .log files
// it finds in that folder.
struct Options {
    int lines = 50000;
    int limit = 250000;
    int generations = 100000;
    bool help = false;
    std::string error;
};

constexpr const char* kUsage =
    "Usage: bench_logflood [--lines N] [--limit BYTES] [--generations G]\n"
    "\n"
    "Starts the service log in a temporary folder and writes N lines from one thread as fast as\n"
    "it can, twice: N distinct lines (a counter in each), then N copies of one line. Times the\n"
    "writes and the flush until every line is taken care of, and prints per flood the lines per\n"
    "second, the bytes that reached the files, the number of files and the largest one.\n"
    "\n"
    "  --lines N          lines per flood (default 50000)\n"
    "  --limit BYTES      size limit of one file (default 250000, the service's)\n"
    "  --generations G    files kept (default 100000, so that every byte written is counted)\n";

// ParseNumber bounds each option; no option is checked against another.
Options ParseOptions(int argc, char** argv) {
    Options options;
    options.error = ReadOptions(
        argc, argv,
        {
            {"--lines",
             [&](const std::string& v) { return ParseNumber(v, 1, 10000000, options.lines); }},
            {"--limit",
             [&](const std::string& v) { return ParseNumber(v, 100, 1000000000, options.limit); }},
            {"--generations",
             [&](const std::string& v) { return ParseNumber(v, 1, 1000000, options.generations); }},
        },
        options.help);
    return options;
}

struct FolderFigures {
    std::uintmax_t bytes = 0;
    std::size_t files = 0;
    std::uintmax_t largest = 0;
};

// Only files with the .log extension count. Files of 250000, 250000 and 1200 bytes give 501200
// bytes, 3 files and 250000 as the largest.
FolderFigures Measure(const std::filesystem::path& folder) {
    FolderFigures figures;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".log")
            continue;
        const auto size = entry.file_size();
        figures.bytes += size;
        figures.largest = std::max(figures.largest, size);
        ++figures.files;
    }
    return figures;
}

template <typename LineOf>
void Flood(const char* name, const Options& options, LineOf lineOf) {
    TemporaryFolder folder("bench-logflood");
    const auto logs = folder.path() / "logs";
    // A new folder per flood, so the second flood's figures hold none of the first's files.
    StartLogging(logs, LogLimits{static_cast<std::size_t>(options.limit),
                                 static_cast<std::size_t>(options.generations)});
    const auto start = Clock::now();
    for (int i = 0; i < options.lines; ++i)
        WriteLog(lineOf(i));
    // Included in the timing, so lines still buffered count against the flood.
    FlushLog();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Stopped before the folder is read, so the file sizes are final.
    StopLogging();
    const FolderFigures figures = Measure(logs);
    // Lines per second is lines over seconds, so 50000 lines in 0.25 s give 200000.
    std::printf("%-9s %8d lines %8.3f s %12.0f lines/s %10ju bytes %6zu files, largest %ju\n", name,
                options.lines, seconds, options.lines / seconds, figures.bytes, figures.files,
                figures.largest);
}

int Run(const Options& options) {
    // Sixty characters that lengthen every line.
    const std::string padding(60, 'x');
    Flood("distinct", options, [&](int i) {
        return "SIPUDPThread: Dropped a malformed message " + std::to_string(i) + " " + padding;
    });
    // The index is ignored, so every line is the same text.
    Flood("repeated", options,
          [&](int) { return "SIPUDPThread: Dropped a malformed message: no Call-ID " + padding; });
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmark("bench_logflood", kUsage, argc, argv, ParseOptions, Run);
}
