// bench_sipidle: CPU and resident memory of zentranasvc while many SIP extensions sit registered
// and idle.
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/arguments.h"
#include "bench/benchmain.h"
#include "bench/runningservice.h"
#include "bench/serviceprocess.h"
#include "bench/sipregistrar.h"
#include "bench/sipsetup.h"
#include "bench/stats.h"
#include "bench/temporaryfolder.h"

using namespace zentrana;
using namespace zentrana::bench;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr auto kRegisterLimit = std::chrono::seconds(30);
// The N extensions use UDP ports from this one upwards.
constexpr int kFirstAgentPort = 46000;

struct Options {
    int runs = 3;
    int extensions = 50;
    int seconds = 10;
    fs::path service;
    bool help = false;
    std::string error;
};

constexpr const char* kUsage =
    "Usage: bench_sipidle [--runs M] [--extensions N] [--seconds S] [--service PATH]\n"
    "\n"
    "Starts zentranasvc M times on a new home folder whose SIP server is a registrar in this\n"
    "program (it grants every REGISTER a lifetime of 3600 s), adds N local SIP extensions\n"
    "(UDP ports 46000 upwards), waits until all of them are registered, lets the service idle\n"
    "for 2 s and then measures over S seconds:\n"
    "  cpu   user + system CPU time of the service, in % of one core\n"
    "  rss   VmRSS of the service at the end\n"
    "Prints each run, then the median and the maximum of each figure.\n"
    "Port 18350 must be free: while another service holds it, this waits and tries again.\n";

// Bounds: runs 1 to 100, extensions 1 to 1000, seconds 1 to 3600. --service replaces the default
// path without any check.
Options ParseOptions(int argc, char** argv) {
    Options options;
    options.service = ServiceNextToThisProgram();
    options.error = ReadOptions(
        argc, argv,
        {
            {"--runs", [&](const std::string& v) { return ParseNumber(v, 1, 100, options.runs); }},
            {"--extensions",
             [&](const std::string& v) { return ParseNumber(v, 1, 1000, options.extensions); }},
            {"--seconds",
             [&](const std::string& v) { return ParseNumber(v, 1, 3600, options.seconds); }},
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
    double cpuPercent = 0;
    double rssMb = 0;
};

// The console is closed and the service left alone for 2 s after every extension registers, so
// registration work falls outside the window. CPU percent is 100 * CPU seconds used / measured
// wall seconds, using the elapsed time actually measured rather than options.seconds. For example,
// 0.05 s over 10.0 s gives 0.5 %, and use across several cores can exceed 100.
Run MeasureIdle(RunningService& service, const Options& options) {
    AddLocalSipExtensions(
        service.console(),
        {.count = options.extensions, .firstAgentPort = kFirstAgentPort, .password = "idle"});
    if (!WaitAllRegistered(service.console(), options.extensions, kRegisterLimit)) {
        throw std::runtime_error("not every extension registered");
    }
    service.console().Close();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const pid_t pid = service.pid();
    const double cpuBefore = CpuSeconds(pid);
    const auto began = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
    const double cpuAfter = CpuSeconds(pid);
    const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
    // Resident memory is read once, after the window, so it shows the end of the run and not a
    // peak.
    return Run{100.0 * (cpuAfter - cpuBefore) / elapsed, ResidentMegabytes(pid)};
}

// Each run gets a new home folder and a new registrar, and the registrar's port is written before
// the service starts so registration goes to it.
Run MeasureOnce(const Options& options) {
    const TemporaryFolder home("zentrana-bench");
    const SipRegistrar registrar(RegistrarAnswer::Grant);
    WriteSipServerSettings(home.path(), registrar.Port());
    RunningService service(options.service, home.path());
    return MeasureIdle(service, options);
}

int Measure(const Options& options) {
    std::vector<double> cpu, memory;
    std::printf("%4s %10s %10s\n", "run", "cpu_pct", "rss_mb");
    for (int i = 1; i <= options.runs; ++i) {
        const Run run = MeasureOnce(options);
        std::printf("%4d %10.2f %10.1f\n", i, run.cpuPercent, run.rssMb);
        // Flushing after each row shows results while later runs are still going.
        std::fflush(stdout);
        cpu.push_back(run.cpuPercent);
        memory.push_back(run.rssMb);
    }
    std::printf("cpu  median %6.2f %%   max %6.2f %%\n", Median(cpu), Maximum(cpu));
    std::printf("rss  median %6.1f MB   max %6.1f MB\n", Median(memory), Maximum(memory));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmark("bench_sipidle", kUsage, argc, argv, ParseOptions, Measure);
}
