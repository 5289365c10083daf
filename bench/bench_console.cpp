// bench_console: round trips of concurrent consoles against a running zentranasvc.
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/arguments.h"
#include "bench/benchmain.h"
#include "bench/stats.h"
#include "ctl/consoleclient.h"

using namespace zentrana;
using namespace zentrana::bench;
using Clock = std::chrono::steady_clock;

namespace {

// clientCounts are run in order, one round each; requests and seconds apply anew to each round.
struct Options {
    std::string host = "127.0.0.1";
    unsigned short port = 18350;
    std::vector<int> clientCounts{1, 8, 64};
    long requests = 2000;  // per console
    int seconds = 30;      // per console count, whatever is left of the requests
    int timeoutMs = 5000;  // per request
    bool help = false;
    std::string error;
};

constexpr const char* kUsage =
    "Usage: bench_console [--clients K[,K...]] [--requests N] [--seconds S]\n"
    "                     [--host HOST] [--port PORT] [--timeout MS]\n"
    "\n"
    "Runs K consoles at once (one thread and one connection each) against a running\n"
    "zentranasvc. Each console sends MAIN PINGSERVER and MAIN GETCONFIGSETTINGS in turn\n"
    "and waits for every reply before the next request, N requests or S seconds,\n"
    "whichever ends first. Prints throughput (requests/s over all consoles) and the\n"
    "round trip per request (p50, p99, max in microseconds) for each K.\n"
    "\n"
    "  --clients K,...  console counts to run in turn (default 1,8,64; at most 512)\n"
    "  --requests N     requests per console (default 2000)\n"
    "  --seconds S      time limit per console count (default 30)\n"
    "  --timeout MS     a request without a reply in MS ends that console (default 5000)\n"
    "  --host, --port   the service (default 127.0.0.1 18350)\n";

// --clients replaces the default list as a whole; --host takes any text.
Options ParseOptions(int argc, char** argv) {
    Options options;
    options.error = ReadOptions(
        argc, argv,
        {
            {"--clients",
             [&](const std::string& v) {
                 return ParseNumberList(v, 1, 512, options.clientCounts);
             }},
            {"--requests",
             [&](const std::string& v) {
                 // The long literals make ParseNumber's template argument long, matching
                 // options.requests.
                 return ParseNumber(v, 1L, 100000000L, options.requests);
             }},
            {"--seconds",
             [&](const std::string& v) { return ParseNumber(v, 1, 3600, options.seconds); }},
            {"--timeout",
             [&](const std::string& v) { return ParseNumber(v, 1, 600000, options.timeoutMs); }},
            {"--host",
             [&](const std::string& v) {
                 options.host = v;
                 return true;
             }},
            {"--port",
             [&](const std::string& v) {
                 // The explicit template argument makes the limits unsigned short, matching
                 // options.port.
                 return ParseNumber<unsigned short>(v, 1, 65535, options.port);
             }},
        },
        options.help);
    return options;
}

// Each console thread writes only its own result; the main thread reads it after join.
struct ConsoleResult {
    std::vector<double> roundTripsUs;
    long failures = 0;
};

// Requests alternate between PINGSERVER and GETCONFIGSETTINGS by the parity of i. The barrier
// holds each thread until all threads and the main thread arrive, so the consoles start together.
// Count and deadline are checked before each request; an exception counts as a failure just like a
// missing reply, so a console records at most one failure.
void RunConsole(ConsoleClient& client, const Options& options, Clock::time_point deadline,
                std::barrier<>& start, ConsoleResult& result) {
    const std::string requests[2] = {BuildRequest("MAIN", "PINGSERVER", {}),
                                     BuildRequest("MAIN", "GETCONFIGSETTINGS", {})};
    const auto timeout = std::chrono::milliseconds(options.timeoutMs);
    result.roundTripsUs.reserve(static_cast<std::size_t>(options.requests));
    start.arrive_and_wait();
    for (long i = 0; i < options.requests && Clock::now() < deadline; ++i) {
        const auto sent = Clock::now();
        std::optional<std::string> reply;
        try {
            reply = client.Request(requests[i % 2], timeout);
        } catch (const std::exception&) {
        }
        if (!reply) {
            ++result.failures;
            return;  // the connection is out of step now
        }
        const auto elapsed = std::chrono::duration<double, std::micro>(Clock::now() - sent);
        result.roundTripsUs.push_back(elapsed.count());
    }
}

// Returns false when the consoles could not connect.
bool RunRound(int clients, const Options& options) {
    std::vector<std::unique_ptr<ConsoleClient>> consoles;
    for (int i = 0; i < clients; ++i) {
        auto console = std::make_unique<ConsoleClient>();
        try {
            console->Connect(options.host, options.port, std::chrono::milliseconds(5000));
        } catch (const std::exception& error) {
            std::cerr << "bench_console: console " << i + 1 << " cannot connect to " << options.host
                      << ":" << options.port << ": " << error.what() << "\n";
            return false;
        }
        consoles.push_back(std::move(console));
    }

    std::vector<ConsoleResult> results(static_cast<std::size_t>(clients));
    // clients + 1 because the main thread also arrives, and starts its clock only once all are
    // released.
    std::barrier start(clients + 1);
    // The deadline is set before the threads are created, so their creation counts against the S
    // seconds.
    const auto deadline = Clock::now() + std::chrono::seconds(options.seconds);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back(RunConsole, std::ref(*consoles[i]), std::cref(options), deadline,
                             std::ref(start), std::ref(results[i]));
    }
    start.arrive_and_wait();
    const auto began = Clock::now();
    for (auto& thread : threads) {
        thread.join();
    }
    // Throughput is all requests over this span; 8 consoles doing 2000 requests each in 4 s give
    // 16000 / 4 = 4000 requests/s.
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();

    std::vector<double> all;
    long failures = 0;
    for (const auto& result : results) {
        all.insert(all.end(), result.roundTripsUs.begin(), result.roundTripsUs.end());
        failures += result.failures;
    }
    std::printf("%8d %10zu %8.2f %12.0f %10.0f %10.0f %10.0f %8ld\n", clients, all.size(), seconds,
                static_cast<double>(all.size()) / seconds, Percentile(all, 0.50),
                Percentile(all, 0.99), Maximum(all), failures);
    // Flushing shows each round's row as soon as it is done.
    std::fflush(stdout);
    return true;
}

// The header widths match the row format in RunRound, so the columns line up.
int Run(const Options& options) {
    std::printf("%8s %10s %8s %12s %10s %10s %10s %8s\n", "consoles", "requests", "seconds",
                "requests/s", "p50_us", "p99_us", "max_us", "failed");
    for (const int clients : options.clientCounts) {
        if (!RunRound(clients, options)) {
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmark("bench_console", kUsage, argc, argv, ParseOptions, Run);
}
