// bench_sipidle: CPU and resident memory of zentranasvc while many SIP extensions sit registered
// and idle.
#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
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

using namespace zentrana;
using namespace zentrana::bench;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kRegisterLimit = std::chrono::seconds(30);
constexpr auto kStopLimit = std::chrono::seconds(5);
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
    "Port 18350 must be free: no other service may run.\n";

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

// The line of a message that starts with name, with its line break; empty when there is none.
std::string HeaderLine(const std::string& message, const std::string& name) {
    const auto start = message.find("\r\n" + name);
    if (start == std::string::npos) {
        return {};
    }
    const auto end = message.find("\r\n", start + 2);
    return message.substr(start + 2, end == std::string::npos ? std::string::npos : end - start);
}

// Grants every REGISTER it receives, on a thread of its own.
class Registrar {
  public:
    Registrar()
        : socket_(context_, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {
        Receive();
        thread_ = std::thread([this] { context_.run(); });
    }
    ~Registrar() {
        context_.stop();
        thread_.join();
    }
    Registrar(const Registrar&) = delete;
    Registrar& operator=(const Registrar&) = delete;

    unsigned short Port() const { return socket_.local_endpoint().port(); }
    int Granted() const { return granted_.load(); }

  private:
    void Receive() {
        socket_.async_receive_from(asio::buffer(buffer_), peer_,
                                   [this](const std::error_code& error, std::size_t size) {
                                       if (error) {
                                           return;
                                       }
                                       Answer(std::string(buffer_.data(), size));
                                       Receive();
                                   });
    }

    void Answer(const std::string& message) {
        if (message.rfind("REGISTER ", 0) != 0) {
            return;
        }
        const std::string answer = "SIP/2.0 200 OK\r\n" + HeaderLine(message, "Via:") +
                                   HeaderLine(message, "From:") + HeaderLine(message, "To:") +
                                   HeaderLine(message, "Call-ID:") + HeaderLine(message, "CSeq:") +
                                   "Contact: <sip:idle@127.0.0.1>;expires=3600\r\n"
                                   "Content-Length: 0\r\n\r\n";
        std::error_code ignored;
        socket_.send_to(asio::buffer(answer), peer_, 0, ignored);
        ++granted_;
    }

    asio::io_context context_;
    asio::ip::udp::socket socket_;
    asio::ip::udp::endpoint peer_;
    std::array<char, 65536> buffer_{};
    std::atomic<int> granted_{0};
    std::thread thread_;
};

int CountOf(const std::string& text, const std::string& what) {
    int count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

bool AddExtensions(ConsoleClient& console, int count) {
    for (int i = 0; i < count; ++i) {
        const auto reply =
            console.Request(BuildRequest("DEVICEMANAGER", "ADDLOCALSIPEXTENSION",
                                         {std::to_string(3000 + i), "idle", "True", "", "5060",
                                          std::to_string(kFirstAgentPort + i), "", "False", ""}),
                            std::chrono::milliseconds(5000));
        if (!reply || IsErrorReply(*reply)) {
            std::cerr << "bench_sipidle: extension " << 3000 + i << " was not added\n";
            return false;
        }
    }
    return true;
}

bool WaitAllRegistered(ConsoleClient& console, int count) {
    const auto deadline = Clock::now() + kRegisterLimit;
    while (Clock::now() < deadline) {
        const auto list =
            console.Request(BuildRequest("DEVICEMANAGER", "LISTLOCALSIPEXTENSIONS", {}),
                            std::chrono::milliseconds(5000));
        if (list && CountOf(*list, "STATUS=\"Registered\"") == count) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

struct Run {
    double cpuPercent = 0;
    double rssMb = 0;
};

std::optional<Run> MeasureIdle(pid_t pid, const Options& options) {
    ConsoleClient console;
    if (!ConnectWhenReady(console, pid, kStartLimit)) {
        std::cerr << "bench_sipidle: the service sent no welcome\n";
        return std::nullopt;
    }
    if (!AddExtensions(console, options.extensions)) {
        return std::nullopt;
    }
    if (!WaitAllRegistered(console, options.extensions)) {
        std::cerr << "bench_sipidle: not every extension registered\n";
        return std::nullopt;
    }
    console.Close();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double cpuBefore = CpuSeconds(pid);
    const auto began = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
    const double cpuAfter = CpuSeconds(pid);
    const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
    return Run{100.0 * (cpuAfter - cpuBefore) / elapsed, ResidentMegabytes(pid)};
}

std::optional<Run> MeasureOnce(const Options& options) {
    const TemporaryFolder home("zentrana-bench");
    const Registrar registrar;
    std::ofstream(home.path() / "zentrana.ini")
        << "[Main]\nSIPServerIP=127.0.0.1\nSIPServerPort=" << registrar.Port() << "\n";
    const auto pid = SpawnService(options.service, home.path());
    if (!pid) {
        std::cerr << "bench_sipidle: cannot start " << options.service << "\n";
        return std::nullopt;
    }
    const auto run = MeasureIdle(*pid, options);
    ::kill(*pid, SIGTERM);
    if (!WaitEnded(*pid, kStopLimit)) {
        std::cerr << "bench_sipidle: the service did not stop on SIGTERM; killed\n";
        ::kill(*pid, SIGKILL);
        ::waitpid(*pid, nullptr, 0);
    }
    return run;
}

int Measure(const Options& options) {
    if (ConsolePortTaken()) {
        std::cerr << "bench_sipidle: port " << kConsolePort << " is taken; stop that service\n";
        return 1;
    }
    std::vector<double> cpu, memory;
    std::printf("%4s %10s %10s\n", "run", "cpu_pct", "rss_mb");
    for (int i = 1; i <= options.runs; ++i) {
        const auto run = MeasureOnce(options);
        if (!run) {
            return 1;
        }
        std::printf("%4d %10.2f %10.1f\n", i, run->cpuPercent, run->rssMb);
        std::fflush(stdout);
        cpu.push_back(run->cpuPercent);
        memory.push_back(run->rssMb);
    }
    std::printf("cpu  median %6.2f %%   max %6.2f %%\n", Median(cpu), Maximum(cpu));
    std::printf("rss  median %6.1f MB   max %6.1f MB\n", Median(memory), Maximum(memory));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmark("bench_sipidle", kUsage, argc, argv, ParseOptions, Measure);
}
