// bench_registerstorm: how often the service's SIP agent sends REGISTER when the registrar
// never accepts its password.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/arguments.h"
#include "bench/benchmain.h"
#include "bench/logfolderwatch.h"
#include "bench/runningservice.h"
#include "bench/serviceprocess.h"
#include "bench/sipregistrar.h"
#include "bench/sipsetup.h"
#include "bench/temporaryfolder.h"

using namespace zentrana;
using namespace zentrana::bench;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// WatchStorm sleeps this long between log-folder samples, so a progress line can come up to one
// period after its step.
constexpr auto kLogSamplePeriod = std::chrono::milliseconds(100);
// The run is split into this many equal steps, with one count printed per step.
constexpr int kProgressLines = 10;
// At most this many arrival rows are printed.
constexpr std::size_t kShownArrivals = 12;

// The service path is set to the program next to this one in ParseOptions, and --service replaces
// it.
struct Options {
    int seconds = 600;
    fs::path service;
    bool help = false;
    std::string error;
};

constexpr const char* kUsage =
    "Usage: bench_registerstorm [--seconds S] [--service PATH]\n"
    "\n"
    "Starts zentranasvc (or PATH) on a new home folder whose SIP server is a registrar in this\n"
    "program that answers every REGISTER with 401 Unauthorized and a fresh nonce, as if the\n"
    "extension's password were wrong. Adds one local SIP extension (UDP port 46000) and counts\n"
    "the REGISTERs that arrive over S seconds (default 600) from then on. Prints:\n"
    "  the count after each tenth of the run, the total and the REGISTERs per second\n"
    "  the arrival times of the first REGISTERs, which show the agent's back-off\n"
    "  the service's CPU over the run, in % of one core\n"
    "  the log folder at the end, the bytes written to it over the run (also those of files\n"
    "  the service deleted since) and whether the start of the log is still there\n"
    "Target: at most a few REGISTERs in 10 minutes.\n"
    "Port 18350 must be free: while another service holds it, this waits and tries again.\n";

// seconds is bounded to 1 through 86400. --service takes any text unchecked and always reports
// success.
Options ParseOptions(int argc, char** argv) {
    Options options;
    options.service = ServiceNextToThisProgram();
    options.error = ReadOptions(
        argc, argv,
        {
            {"--seconds",
             [&](const std::string& v) { return ParseNumber(v, 1, 86400, options.seconds); }},
            {"--service",
             [&](const std::string& v) {
                 options.service = v;
                 return true;
             }},
        },
        options.help);
    return options;
}

// The result is fractional seconds, and it is negative if to comes before from.
double SecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Waits until the run is over, printing the count at every tenth of it, and samples the log
// folder all the while.
void WatchStorm(const SipRegistrar& registrar, LogFolderWatch& logs, Clock::time_point added,
                int seconds) {
    // The end is counted from when the extension was added, not from now. step is seconds divided
    // by ten as a double duration, so 600 s gives 60 s steps.
    const auto end = added + std::chrono::seconds(seconds);
    const auto step = std::chrono::duration<double>(seconds) / kProgressLines;
    int printed = 0;
    std::printf("%10s %12s\n", "after_s", "registers");
    while (Clock::now() < end) {
        std::this_thread::sleep_for(kLogSamplePeriod);
        logs.Sample();
        const auto elapsed = Clock::now() - added;
        // At most one line is printed per check, once elapsed has passed the next step. printed
        // caps the total at ten. The time shown is the actual elapsed time, not the step boundary.
        if (printed < kProgressLines && elapsed >= step * (printed + 1)) {
            ++printed;
            std::printf("%10.1f %12lld\n", SecondsBetween(added, Clock::now()),
                        registrar.Registers());
            std::fflush(stdout);
        }
    }
}

// Each gap is measured from the previous arrival, and the first from added. Arrivals at 0.2 s and
// 1.2 s give gaps of 200 ms and 1000 ms. The last arrival is printed only when more arrivals came
// than were shown.
void PrintArrivals(const SipRegistrar& registrar, Clock::time_point added) {
    const auto arrivals = registrar.FirstArrivals();
    const std::size_t shown = std::min(arrivals.size(), kShownArrivals);
    std::printf("first REGISTERs, seconds after the extension was added:\n");
    std::printf("%6s %10s %10s\n", "#", "at_s", "gap_ms");
    auto previous = added;
    for (std::size_t i = 0; i < shown; ++i) {
        std::printf("%6zu %10.3f %10.3f\n", i + 1, SecondsBetween(added, arrivals[i]),
                    1000.0 * SecondsBetween(previous, arrivals[i]));
        previous = arrivals[i];
    }
    if (const auto last = registrar.LastArrival(); last && arrivals.size() > shown) {
        std::printf("%6s %10.3f\n", "last", SecondsBetween(added, *last));
    }
}

void PrintLogFolder(const LogFolderWatch& logs) {
    std::printf("log folder at the end: %ju bytes in %d files\n", logs.FolderBytes(), logs.Files());
    std::printf("written to it during the run: %ju bytes; files deleted: %d; start of the log %s\n",
                logs.BytesWritten(), logs.FilesDeleted(), logs.BeginningKept() ? "kept" : "lost");
}

// The registrar is created first so that its port can be written into the settings before the
// service starts. The CPU baseline and the added time are taken before the extension is added, so
// every REGISTER it causes falls inside the measured span.
int Measure(const Options& options) {
    const TemporaryFolder home("zentrana-bench");
    const SipRegistrar registrar(RegistrarAnswer::Challenge);
    WriteSipServerSettings(home.path(), registrar.Port());
    RunningService service(options.service, home.path());
    LogFolderWatch logs(home.path() / "logs");
    std::printf("service %s, registrar on port %u answering 401, %d s\n", options.service.c_str(),
                static_cast<unsigned>(registrar.Port()), options.seconds);

    const double cpuBefore = CpuSeconds(service.pid());
    const auto added = Clock::now();
    AddLocalSipExtensions(service.console(), {.password = "wrong"});
    // Notifications of the extension's status would only pile up unread.
    service.console().Close();
    WatchStorm(registrar, logs, added, options.seconds);
    const double elapsed = SecondsBetween(added, Clock::now());
    const double cpu = CpuSeconds(service.pid()) - cpuBefore;
    const long long registers = registrar.Registers();

    std::printf("REGISTERs: %lld in %.1f s, %.2f per second\n", registers, elapsed,
                registers / elapsed);
    PrintArrivals(registrar, added);
    // This is processor seconds over wall seconds, so 3 s of CPU in 600 s prints 0.50 %.
    std::printf("service cpu: %.2f %% of one core\n", 100.0 * cpu / elapsed);
    PrintLogFolder(logs);
    // The run returns 1 when the service is no longer running at the end, even though all figures
    // have been printed.
    if (!service.Running()) {
        std::printf("the service ended during the run\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmark("bench_registerstorm", kUsage, argc, argv, ParseOptions, Measure);
}
