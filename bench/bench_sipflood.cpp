// bench_sipflood: what a flood of SIP datagrams from an address the service does not know
// costs the service's SIP agent.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/arguments.h"
#include "bench/benchmain.h"
#include "bench/floodsocket.h"
#include "bench/logfolderwatch.h"
#include "bench/runningservice.h"
#include "bench/serviceprocess.h"
#include "bench/sipfloodmessages.h"
#include "bench/sipregistrar.h"
#include "bench/sipsetup.h"
#include "bench/sockettables.h"
#include "bench/stats.h"
#include "bench/temporaryfolder.h"

using namespace zentrana;
using namespace zentrana::bench;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// This is how long WaitAllRegistered may take before MeasureOnce gives up on the run.
constexpr auto kRegisterLimit = std::chrono::seconds(30);
// This pause follows the console's close and comes before any baseline is taken.
constexpr auto kSettle = std::chrono::seconds(1);
// The CPU and the log folder are sampled at this period, which is why wall_s is only resolved to
// about 50 ms.
constexpr auto kSamplePeriod = std::chrono::milliseconds(50);
// The service counts as idle again once it used less than this in the last kQuietWindow.
constexpr double kQuietCpuSeconds = 0.02;
constexpr auto kQuietWindow = std::chrono::seconds(1);
// After this long WaitQuiet stops and reports the service as not idle.
constexpr auto kQuietLimit = std::chrono::seconds(300);
constexpr const char* kAgentAddress = "127.0.0.1";
// The flood comes from a second loopback address, distinct from the agent's and the registrar's
// 127.0.0.1.
constexpr const char* kFloodAddress = "127.0.0.2";
// There is only one extension. Its number and agent port come from the LocalExtensions defaults,
// and both the flood target and the drop counter read them from here.
const LocalExtensions kExtension{.count = 1};

struct Options {
    int runs = 3;
    int datagrams = 50000;
    fs::path service;
    bool help = false;
    std::string error;
};

constexpr const char* kUsage =
    "Usage: bench_sipflood [--runs M] [--datagrams N] [--service PATH]\n"
    "\n"
    "Starts zentranasvc (or PATH) M times (default 3) on a new home folder whose SIP server is\n"
    "a registrar in this program (127.0.0.1, it grants every REGISTER for 3600 s), adds one\n"
    "local SIP extension (UDP port 46000) and waits until it is registered. Then it sends N\n"
    "datagrams (default 50000) as fast as it can from 127.0.0.2, an address the service has no\n"
    "business with, to the agent's port: in turn INVITEs from an extension that may not page,\n"
    "BYEs and OPTIONS outside any call, and 200 OK answers to requests never sent. Per run:\n"
    "  cpu_s      user + system CPU time of the service from the first datagram until it has\n"
    "             been idle (under 20 ms of CPU) for a whole second\n"
    "  wall_s     from the first datagram until that idle second began (to 50 ms)\n"
    "  send_s     how long sending took\n"
    "  dropped    datagrams the kernel dropped because the agent's receive queue was full\n"
    "  read       the others, which the agent read\n"
    "  log_growth growth of the log folder in bytes (the service deletes old files)\n"
    "  log_written bytes written to the log, including files deleted meanwhile\n"
    "  answers    datagrams the service sent back to the flooding socket\n"
    "  to_server  datagrams other than REGISTER that reached the registrar meanwhile: answers\n"
    "             to the flood sent to the SIP server's address instead of to the sender\n"
    "Then the median and maximum of cpu_s, wall_s and log_growth.\n"
    "Target: little CPU under a flood from an untrusted address, no answers, a log that does\n"
    "not grow with the flood.\n"
    "Port 18350 must be free: while another service holds it, this waits and tries again.\n";

// The service defaults to the one next to this program, and --service replaces it without any
// check. Runs are bounded to 1 to 100 and datagrams to 1 to 10000000.
Options ParseOptions(int argc, char** argv) {
    Options options;
    options.service = ServiceNextToThisProgram();
    options.error = ReadOptions(
        argc, argv,
        {
            {"--runs", [&](const std::string& v) { return ParseNumber(v, 1, 100, options.runs); }},
            {"--datagrams",
             [&](const std::string& v) {
                 return ParseNumber(v, 1, 10'000'000, options.datagrams);
             }},
            {"--service",
             [&](const std::string& v) {
                 options.service = v;
                 return true;
             }},
        },
        options.help);
    return options;
}

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// This pairs a steady-clock time with the service's total CPU seconds read at that time.
struct CpuSample {
    Clock::time_point at;
    double cpuSeconds = 0;
};

// When reached is false the limit expired, and since and cpuSeconds are simply the last sample.
struct Quiet {
    // When the idle second began, and the CPU time at its end.
    Clock::time_point since;
    double cpuSeconds = 0;
    bool reached = false;
};

// Samples the service's CPU time (and the log folder) until it has been idle for kQuietWindow.
Quiet WaitQuiet(pid_t pid, const CpuSample& start, LogFolderWatch& logs) {
    std::vector<CpuSample> samples{start};
    const auto limit = Clock::now() + kQuietLimit;
    while (Clock::now() < limit) {
        std::this_thread::sleep_for(kSamplePeriod);
        logs.Sample();
        samples.push_back({Clock::now(), CpuSeconds(pid)});
        const CpuSample& now = samples.back();
        // The latest sample at least one window before now.
        for (auto earlier = samples.rbegin(); earlier != samples.rend(); ++earlier) {
            // Samples newer than one window are skipped, so the comparison always covers at least
            // kQuietWindow.
            if (now.at - earlier->at < kQuietWindow) {
                continue;
            }
            if (now.cpuSeconds - earlier->cpuSeconds < kQuietCpuSeconds) {
                return {earlier->at, now.cpuSeconds, true};
            }
            // Only the newest sample a full window back is compared; if the service was busy
            // across it, the loop samples again rather than looking further back.
            break;
        }
    }
    // On timeout the last sample stands in as both the start of the idle second and its CPU time.
    return {samples.back().at, samples.back().cpuSeconds, false};
}

struct Run {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    double sendSeconds = 0;
    long long dropped = 0;
    long long read = 0;
    double logGrowth = 0;
    double logWritten = 0;
    long long answers = 0;
    long long toServer = 0;
};

// The datagrams are built before the clock starts, so formatting them is not timed. The target
// includes the flood socket's own source port, so the messages name the address and port that
// answers would go to.
std::vector<std::string> FloodOf(int count, unsigned short sourcePort) {
    const FloodTarget target{std::to_string(kExtension.firstNumber), kAgentAddress,
                             static_cast<unsigned short>(kExtension.firstAgentPort), kFloodAddress,
                             sourcePort};
    std::vector<std::string> datagrams;
    datagrams.reserve(count);
    for (int i = 0; i < count; ++i) {
        datagrams.push_back(FloodDatagram(i, target));
    }
    return datagrams;
}

// The socket is opened first because its port goes into the messages. The drop, registrar and CPU
// baselines are read just before sending, so each difference counts only the flood and what
// follows it.
Run Flood(pid_t pid, const SipRegistrar& registrar, const fs::path& logFolder, int count) {
    FloodSocket flood(kFloodAddress);
    const auto datagrams = FloodOf(count, flood.Port());
    const auto agentPort = static_cast<unsigned short>(kExtension.firstAgentPort);
    LogFolderWatch logs(logFolder);
    const long long dropsBefore = UdpDrops(agentPort);
    const long long othersBefore = registrar.Others();
    const CpuSample start{Clock::now(), CpuSeconds(pid)};
    long long sent = 0;
    for (const auto& datagram : datagrams) {
        // A send that fails is not counted, so sent may be lower than count, and the shortfall is
        // reported below.
        sent += flood.SendTo(datagram, kAgentAddress, agentPort) ? 1 : 0;
    }
    const auto sendEnded = Clock::now();
    if (sent < count) {
        std::fprintf(stderr, "the kernel refused %lld of the datagrams\n", count - sent);
    }
    const Quiet quiet = WaitQuiet(pid, start, logs);
    if (!quiet.reached) {
        std::fprintf(stderr, "the service was still busy after %lld s\n",
                     static_cast<long long>(kQuietLimit.count()));
    }
    // This is the difference in the kernel's drop counter for the agent's port. read is then taken
    // as every sent datagram that was not dropped.
    const long long dropped = UdpDrops(agentPort) - dropsBefore;
    // The CPU time runs up to the end of the idle second, so cpu_s includes that second's small
    // use, while wall_s stops where the idle second began.
    return Run{quiet.cpuSeconds - start.cpuSeconds,
               SecondsBetween(start.at, quiet.since),
               SecondsBetween(start.at, sendEnded),
               dropped,
               sent - dropped,
               static_cast<double>(logs.FolderGrowth()),
               static_cast<double>(logs.BytesWritten()),
               flood.Answers(),
               registrar.Others() - othersBefore};
}

// The registrar runs and its port is written to the settings before the service starts, so the
// extension registers with it. The console is closed before the flood. A service that died during
// the flood makes the run throw instead of returning figures.
Run MeasureOnce(const Options& options) {
    const TemporaryFolder home("zentrana-bench");
    const SipRegistrar registrar(RegistrarAnswer::Grant);
    WriteSipServerSettings(home.path(), registrar.Port());
    RunningService service(options.service, home.path());
    AddLocalSipExtensions(service.console(), kExtension);
    if (!WaitAllRegistered(service.console(), kExtension.count, kRegisterLimit)) {
        throw std::runtime_error("the extension did not register");
    }
    service.console().Close();
    std::this_thread::sleep_for(kSettle);
    const Run run = Flood(service.pid(), registrar, home.path() / "logs", options.datagrams);
    if (!service.Running()) {
        throw std::runtime_error("the service ended under the flood");
    }
    return run;
}

// Each row is flushed as soon as its run ends, so progress shows during long runs. Only cpu, wall
// and log growth are summarised at the end.
int Measure(const Options& options) {
    std::printf("service %s, %d datagrams from %s\n", options.service.c_str(), options.datagrams,
                kFloodAddress);
    std::printf("%4s %8s %8s %8s %8s %8s %11s %12s %8s %10s\n", "run", "cpu_s", "wall_s", "send_s",
                "dropped", "read", "log_growth", "log_written", "answers", "to_server");
    std::vector<double> cpu, wall, growth;
    for (int i = 1; i <= options.runs; ++i) {
        const Run run = MeasureOnce(options);
        std::printf("%4d %8.3f %8.2f %8.3f %8lld %8lld %11.0f %12.0f %8lld %10lld\n", i,
                    run.cpuSeconds, run.wallSeconds, run.sendSeconds, run.dropped, run.read,
                    run.logGrowth, run.logWritten, run.answers, run.toServer);
        std::fflush(stdout);
        cpu.push_back(run.cpuSeconds);
        wall.push_back(run.wallSeconds);
        growth.push_back(run.logGrowth);
    }
    std::printf("cpu         median %9.3f s   max %9.3f s\n", Median(cpu), Maximum(cpu));
    std::printf("wall        median %9.3f s   max %9.3f s\n", Median(wall), Maximum(wall));
    std::printf("log growth  median %9.0f B   max %9.0f B\n", Median(growth), Maximum(growth));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmark("bench_sipflood", kUsage, argc, argv, ParseOptions, Measure);
}
