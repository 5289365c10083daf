// bench_startup: time from exec to the first welcome, idle memory and stop time of zentranasvc
// on an empty home folder.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/arguments.h"
#include "bench/benchmain.h"
#include "bench/servicelauncher.h"
#include "bench/serviceprocess.h"
#include "bench/stats.h"
#include "bench/temporaryfolder.h"
#include "ctl/consoleclient.h"

extern char** environ;

using namespace zentrana;
using namespace zentrana::bench;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Bounds the wait from spawn to the welcome frame; a service that sends none in 10 s ends the
// whole benchmark with 1.
constexpr auto kStartLimit = std::chrono::seconds(10);
// Time allowed after SIGTERM before the service is killed with SIGKILL and the run is dropped.
constexpr auto kStopLimit = std::chrono::seconds(5);

// Defaults match kUsage; help and error are read by RunBenchmark, which prints the usage or the
// error before Measure is ever called.
struct Options {
    int runs = 10;
    int idleMs = 1000;
    fs::path service;
    bool help = false;
    std::string error;
};

constexpr const char* kUsage =
    "Usage: bench_startup [--runs M] [--idle-ms MS] [--service PATH]\n"
    "\n"
    "Starts zentranasvc M times, each time on a new empty --home folder, and measures:\n"
    "  start-up  from just before exec to the welcome frame on 127.0.0.1:18350\n"
    "            (settings, log, database creation and the listeners included)\n"
    "  idle RSS  VmRSS of the service after MS milliseconds without any request\n"
    "  stop      from SIGTERM to the end of the process\n"
    "Prints each run, then the median and the maximum of each figure.\n"
    "Port 18350 must be free: no other service may run.\n"
    "\n"
    "  --runs M        number of starts (default 10)\n"
    "  --idle-ms MS    idle time before VmRSS is read (default 1000)\n"
    "  --service PATH  the program (default: zentranasvc next to this program)\n";

Options ParseOptions(int argc, char** argv) {
    Options options;
    // Set before the options are read, so a --service argument overrides it.
    options.service = ServiceNextToThisProgram();
    // Runs are limited to 1..1000 and the idle time to 0..600000 ms; a value out of range or
    // unreadable becomes the error text.
    options.error = ReadOptions(
        argc, argv,
        {
            {"--runs", [&](const std::string& v) { return ParseNumber(v, 1, 1000, options.runs); }},
            {"--idle-ms",
             [&](const std::string& v) { return ParseNumber(v, 0, 600000, options.idleMs); }},
            {"--service",
             [&](const std::string& v) {
                 options.service = v;
                 return true;
             }},
        },
        options.help);
    return options;
}

struct Run {
    double startMs = 0;
    double rssMb = 0;
    double stopMs = 0;
};

// Returns nothing on any failure, after stopping whatever was spawned, so that no stray service
// holds the console port for the next run.
std::optional<Run> MeasureOnce(const Options& options) {
    // A new folder per run keeps each start on an empty home, so that settings, log and database
    // are created every time.
    const TemporaryFolder home("zentrana-bench");
    std::optional<Run> run;

    // Taken before the spawn, so the start-up time includes exec and the service's own
    // initialisation.
    const auto began = Clock::now();
    const auto pid = SpawnService(options.service, home.path());
    if (!pid) {
        std::cerr << "bench_startup: cannot start " << options.service << "\n";
    } else if (ConsoleClient console; !ConnectWhenReady(console, *pid, kStartLimit)) {
        std::cerr << "bench_startup: " << options.service << " sent no welcome\n";
    } else {
        run.emplace();
        run->startMs = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
        // Sampled only after idleMs without requests, so that memory still settling after start-up
        // is not taken for idle memory.
        std::this_thread::sleep_for(std::chrono::milliseconds(options.idleMs));
        run->rssMb = ResidentMegabytes(*pid);
    }
    // The service is stopped even when it sent no welcome; stopMs stays 0 unless a run was
    // recorded.
    if (pid) {
        const auto stopping = Clock::now();
        ::kill(*pid, SIGTERM);
        if (WaitEnded(*pid, kStopLimit)) {
            if (run) {
                run->stopMs =
                    std::chrono::duration<double, std::milli>(Clock::now() - stopping).count();
            }
        } else {
            std::cerr << "bench_startup: the service did not stop on SIGTERM; killed\n";
            ::kill(*pid, SIGKILL);
            ::waitpid(*pid, nullptr, 0);
            // A killed service yields no run, so Measure stops with 1 instead of printing a stop
            // time that was never reached.
            run.reset();
        }
    }
    return run;
}

// One line per figure, e.g. "start-up   median     85.3 ms   max    102.7 ms".
void PrintSummary(const char* name, const std::vector<double>& values, const char* unit) {
    std::printf("%-10s median %8.1f %s   max %8.1f %s\n", name, Median(values), unit,
                Maximum(values), unit);
}

int Measure(const Options& options) {
    // Checked once up front; another service on the port would answer the console instead of the
    // one being measured.
    if (ConsolePortTaken()) {
        std::cerr << "bench_startup: port " << kConsolePort << " is taken; stop that service\n";
        return 1;
    }

    std::vector<double> starts, memory, stops;
    std::printf("%4s %12s %12s %10s\n", "run", "start_ms", "idle_rss_mb", "stop_ms");
    for (int i = 1; i <= options.runs; ++i) {
        const auto run = MeasureOnce(options);
        // A single failed run ends the benchmark with 1 and no summary, so the medians always
        // cover every requested run.
        if (!run) {
            return 1;
        }
        std::printf("%4d %12.1f %12.1f %10.1f\n", i, run->startMs, run->rssMb, run->stopMs);
        // Flushed per run so that each row appears at once even when the output goes to a pipe or
        // file.
        std::fflush(stdout);
        starts.push_back(run->startMs);
        memory.push_back(run->rssMb);
        stops.push_back(run->stopMs);
    }
    PrintSummary("start-up", starts, "ms");
    PrintSummary("idle RSS", memory, "MB");
    PrintSummary("stop", stops, "ms");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmark("bench_startup", kUsage, argc, argv, ParseOptions, Measure);
}
