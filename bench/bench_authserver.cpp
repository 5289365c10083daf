// bench_authserver: how long a phone waits for the authentication server's answer while many
// idle connections are open to it.
#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "bench/arguments.h"
#include "bench/benchmain.h"
#include "bench/openfilelimit.h"
#include "bench/stats.h"
#include "bench/temporaryfolder.h"
#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/phones/ciscoauthserverthread.h"
#include "service/storage/globaldb.h"

using namespace zentrana;
using namespace zentrana::bench;
using Clock = std::chrono::steady_clock;
using asio::ip::tcp;

namespace {

// The default phone credential the measured server is given; the requests present it.
const PhoneCredential kPhoneCredential{"wexlortu", "wexlortu"};

// Long enough for the server to accept every idle connection before the phone asks.
constexpr auto kSettleTime = std::chrono::milliseconds(100);
// Bounds both the wait for the server to start listening and the wait for its thread to end at
// shutdown.
constexpr auto kStartLimit = std::chrono::seconds(5);

// Defaults apply to any option not given; error holds the text ReadOptions returns, empty on
// success.
struct Options {
    int idle = 500;
    int runs = 30;
    bool help = false;
    std::string error;
};

constexpr const char* kUsage =
    "Usage: bench_authserver [--idle N] [--runs R]\n"
    "\n"
    "Starts the phones' authentication server in process on a free port of 127.0.0.1, then\n"
    "R times: opens N idle TCP connections to it (they send nothing), waits 100 ms, and\n"
    "times one phone's request on a new connection, from its connect to the end of the\n"
    "answer; then closes the idle connections. The same again without idle connections.\n"
    "Prints per case the answer time (median, p90, max in milliseconds) and the requests not\n"
    "answered \"AUTHORIZED\".\n"
    "Target: every request answered, within 1 s at the maximum with 500 idle connections.\n"
    "\n"
    "  --idle N  idle connections (default 500)\n"
    "  --runs R  requests per case (default 30)\n";

// The lambdas write straight into options by reference; --idle may be 0, while --runs must be at
// least 1 so every case has a request to time.
Options ParseOptions(int argc, char** argv) {
    Options options;
    options.error = ReadOptions(
        argc, argv,
        {
            {"--idle",
             [&](const std::string& v) { return ParseNumber(v, 0, 100000, options.idle); }},
            {"--runs",
             [&](const std::string& v) { return ParseNumber(v, 1, 100000, options.runs); }},
        },
        options.help);
    return options;
}

// Binding port 0 lets the system pick a free port; the acceptor is closed when it goes out of
// scope, so the server can bind that port next.
int FreePort() {
    asio::io_context context;
    tcp::acceptor probe(context, {tcp::v4(), 0});
    return probe.local_endpoint().port();
}

tcp::endpoint ServerAt(int port) {
    return {asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)};
}

// The whole answer to one request on a new connection; empty when the connection failed.
std::string AskOnce(asio::io_context& context, int port, const std::string& request) {
    // Errors from write and read are not checked: read with a dynamic buffer runs until the server
    // closes the connection or fails, so whatever arrived by then is the answer.
    std::error_code error;
    tcp::socket socket(context);
    socket.connect(ServerAt(port), error);
    if (error) {
        return {};
    }
    asio::write(socket, asio::buffer(request), error);
    std::string answer;
    asio::read(socket, asio::dynamic_buffer(answer), error);
    return answer;
}

// Tries a throwaway connection every 10 ms until kStartLimit passes; the probe socket is closed
// again at the end of each try.
bool WaitUntilListening(asio::io_context& context, int port) {
    const auto deadline = Clock::now() + kStartLimit;
    while (Clock::now() < deadline) {
        tcp::socket probe(context);
        std::error_code error;
        probe.connect(ServerAt(port), error);
        if (!error) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct Figures {
    std::vector<double> millis;
    int unanswered = 0;
};

// The request carries the same credential the server was created with, so a working server answers
// it as authorized. The idle sockets are destroyed, and thereby closed, at the end of each run, so
// each run starts from no idle connections.
Figures TimeRequests(int port, int idle, int runs) {
    const std::string request = "GET /authenticate.asp?UserID=" + kPhoneCredential.user +
                                "&Password=" + kPhoneCredential.password +
                                " HTTP/1.1\r\nHost: pager\r\n\r\n";
    asio::io_context context;
    Figures figures;
    for (int run = 0; run < runs; ++run) {
        std::vector<tcp::socket> idleConnections;
        idleConnections.reserve(static_cast<std::size_t>(idle));
        for (int i = 0; i < idle; ++i) {
            // connect without an error code throws on failure, which ends the benchmark.
            idleConnections.emplace_back(context).connect(ServerAt(port));
        }
        std::this_thread::sleep_for(kSettleTime);
        const auto began = Clock::now();
        // The timed span covers the connect, the write and the read up to the server closing the
        // connection.
        const std::string answer = AskOnce(context, port, request);
        figures.millis.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - began).count());
        // A failed connect gives an empty answer, which also counts here.
        if (!answer.ends_with("\r\n\r\nAUTHORIZED")) {
            ++figures.unanswered;
        }
    }
    return figures;
}

void Print(int idle, const Figures& figures) {
    std::printf(
        "%6d idle connections: answer median %8.3f ms p90 %8.3f ms max %8.3f ms  "
        "not authorized %d of %zu\n",
        idle, Median(figures.millis), Percentile(figures.millis, 0.9), Maximum(figures.millis),
        figures.unanswered, figures.millis.size());
}

// The temporary home and the database must be ready before the server thread is created. At the
// end the server is stopped and waited for before the global database is freed, so the thread no
// longer uses it.
int Run(const Options& options) {
    // Both ends of every idle connection live in this process.
    RaiseOpenFileLimit();
    const TemporaryFolder home("authserver");
    SetProgramDir(home.path());
    SetLogOptions({false, true});
    InitDatabase();
    const int port = FreePort();
    auto server = TCiscoAuthServerThread::CreateIt(port, kPhoneCredential);
    int status = 0;
    asio::io_context context;
    if (WaitUntilListening(context, port)) {
        std::printf("authentication server on 127.0.0.1:%d, %d runs\n", port, options.runs);
        // The case without idle connections runs first and gives the baseline for the loaded case.
        Print(0, TimeRequests(port, 0, options.runs));
        Print(options.idle, TimeRequests(port, options.idle, options.runs));
    } else {
        std::cerr << "bench_authserver: the server does not listen on port " << port << "\n";
        status = 1;
    }
    server->SetStopped();
    server->Terminate();
    server->WaitEnded(kStartLimit);
    FreeGlobalDatabase();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmark("bench_authserver", kUsage, argc, argv, ParseOptions, Run);
}
