// bench_pacing: how closely the RTP sender keeps a stream on its real-time schedule, idle and
// with every core busy, and what the sending thread costs.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/arguments.h"
#include "bench/benchmain.h"
#include "bench/stats.h"
#include "bench/temporaryfolder.h"
#include "service/audio/rtpsend.h"
#include "service/host/settings.h"

using namespace zentrana;
using namespace zentrana::bench;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kRate = 8000;
constexpr int kPreDelayMs = 1000;
constexpr int kPostDelayMs = 1000;
constexpr int kBusyThreads = 2;

struct Options {
    int seconds = 60;
    int packetMs = 20;
    bool help = false;
    std::string error;
};

constexpr const char* kUsage =
    "Usage: bench_pacing [--seconds S] [--packet-ms P]\n"
    "\n"
    "Plays an S-second (default 60) WAV file through the RTP sender to a receiver on\n"
    "127.0.0.1, in P-millisecond packets (default 20), with 1 s of silence before and after,\n"
    "twice: on an idle machine, and with two busy threads of normal priority.\n"
    "Prints per run:\n"
    "  offset    |arrival - schedule| of every RTP packet, p50/p99/max in microseconds; the\n"
    "            schedule of a packet is its RTP timestamp after the first packet's, and\n"
    "            arrivals are the kernel's receive times after the first packet's\n"
    "  length    first packet to BYE, against the audio's length (silences included)\n"
    "  cpu       CPU time of the sending thread over the stream, and its share of one core\n"
    "  policy    the sending thread's scheduling policy (FIFO when real time was granted)\n";

Options ParseOptions(int argc, char** argv) {
    Options options;
    options.error = ReadOptions(
        argc, argv,
        {
            {"--seconds",
             [&](const std::string& v) { return ParseNumber(v, 1, 3600, options.seconds); }},
            {"--packet-ms",
             [&](const std::string& v) { return ParseNumber(v, 20, 100, options.packetMs); }},
        },
        options.help);
    return options;
}

void PutLe(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.put(static_cast<char>(value >> (8 * i)));
    }
}

bool WriteMonoWav(const fs::path& file, std::uint32_t samples) {
    std::ofstream out(file, std::ios::binary);
    out.write("RIFF", 4);
    PutLe(out, 36 + 2 * samples, 4);
    out.write("WAVEfmt ", 8);
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, 1, 2);
    PutLe(out, kRate, 4);
    PutLe(out, kRate * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    out.write("data", 4);
    PutLe(out, 2 * samples, 4);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const auto sample =
            static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / kRate));
        PutLe(out, static_cast<std::uint16_t>(sample), 2);
    }
    return static_cast<bool>(out);
}

struct Arrival {
    std::uint32_t timestamp = 0;
    std::size_t samples = 0;
    std::int64_t receivedns = 0;
};

// Receives the stream on an RTP/RTCP port pair of 127.0.0.1 and notes the kernel's receive
// time of every packet, until the BYE.
class Receiver {
  public:
    bool Open() {
        for (int attempt = 0; attempt < 100; ++attempt) {
            Close();
            if (Bind(0, 0) && Bind(1, port_ + 1)) {
                WaitForArrivalStamps();
                thread_ = std::thread([this] { Receive(); });
                return true;
            }
        }
        return false;
    }

    ~Receiver() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        Close();
    }

    int port() const { return port_; }

    // Waits for the BYE; false when it did not come within the limit.
    bool WaitForBye(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!byeReceived_ && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        stop_ = true;
        thread_.join();
        return byeReceived_;
    }

    const std::vector<Arrival>& arrivals() const { return arrivals_; }
    std::int64_t byens() const { return byens_; }

  private:
    bool Bind(int index, int port) {
        fds_[index] = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fds_[index], SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        local.sin_port = htons(static_cast<std::uint16_t>(port));
        if (port > 65535 ||
            ::bind(fds_[index], reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            return false;
        }
        socklen_t length = sizeof local;
        ::getsockname(fds_[index], reinterpret_cast<sockaddr*>(&local), &length);
        port_ = index == 0 ? ntohs(local.sin_port) : port_;
        return true;
    }

    void Close() {
        for (int& fd : fds_) {
            if (fd >= 0) {
                ::close(fd);
            }
            fd = -1;
        }
    }

    // The kernel turns time stamping on a moment after the first socket asks for it; until
    // then datagrams are stamped when they are read. Waits until the RTP socket stamps a
    // datagram from itself when it arrives.
    void WaitForArrivalStamps() {
        sockaddr_in self{};
        socklen_t length = sizeof self;
        ::getsockname(fds_[0], reinterpret_cast<sockaddr*>(&self), &length);
        for (int attempt = 0; attempt < 200; ++attempt) {
            const char probe = 0;
            ::sendto(fds_[0], &probe, 1, 0, reinterpret_cast<sockaddr*>(&self), sizeof self);
            const std::int64_t sentns = RealtimeNs();
            std::this_thread::sleep_for(5ms);
            std::uint8_t byte = 0;
            if (ReceiveStamped(fds_[0], &byte, 1, 0).value_or(0) != 0 &&
                lastStampNs_ <= sentns + 2000000) {
                return;
            }
        }
    }

    static std::int64_t RealtimeNs() {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
    }

    // One datagram and its kernel time stamp (in lastStampNs_); its size, or nothing.
    std::optional<std::size_t> ReceiveStamped(int fd, std::uint8_t* buffer, std::size_t size,
                                              int flags) {
        alignas(cmsghdr) char control[128];
        iovec part{buffer, size};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(fd, &message, flags);
        if (got < 0) {
            return std::nullopt;
        }
        lastStampNs_ = 0;
        for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr;
             item = CMSG_NXTHDR(&message, item)) {
            if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_TIMESTAMPNS) {
                timespec when{};
                std::copy_n(CMSG_DATA(item), sizeof when, reinterpret_cast<unsigned char*>(&when));
                lastStampNs_ = std::int64_t{when.tv_sec} * 1000000000 + when.tv_nsec;
            }
        }
        return static_cast<std::size_t>(got);
    }

    void Receive() {
        pollfd waits[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
        while (!stop_) {
            if (::poll(waits, 2, 20) <= 0) {
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                if (waits[i].revents & POLLIN) {
                    ReceiveOne(i);
                }
            }
        }
    }

    void ReceiveOne(int index) {
        std::uint8_t buffer[2048];
        const std::optional<std::size_t> got =
            ReceiveStamped(fds_[index], buffer, sizeof buffer, MSG_DONTWAIT);
        if (!got || *got < 12) {
            return;
        }
        const std::int64_t receivedns = lastStampNs_;
        if (index == 1) {
            if (buffer[1] == 203) {
                byens_ = receivedns;
                byeReceived_ = true;
            }
            return;
        }
        Arrival arrival;
        arrival.timestamp = static_cast<std::uint32_t>(buffer[4]) << 24 |
                            static_cast<std::uint32_t>(buffer[5]) << 16 |
                            static_cast<std::uint32_t>(buffer[6]) << 8 | buffer[7];
        arrival.samples = *got - 12;
        arrival.receivedns = receivedns;
        arrivals_.push_back(arrival);
    }

    int fds_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> byeReceived_{false};
    std::int64_t byens_ = 0;
    std::int64_t lastStampNs_ = 0;
    std::vector<Arrival> arrivals_;
};

// The thread that the sender names "RTPSend", or nothing.
std::optional<int> SenderThreadId() {
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "RTPSend") {
            return std::stoi(entry.path().filename().string());
        }
    }
    return std::nullopt;
}

// Time the thread has run on a processor so far, as the scheduler counts it.
double CpuMilliseconds(int tid) {
    std::ifstream schedstat("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    double runningNs = -1e6;
    schedstat >> runningNs;
    return runningNs / 1e6;
}

// The same as user and system time in clock ticks (utime + stime of the thread's stat).
double TickedCpuMilliseconds(int tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // Fields after the name, which is in parentheses and may hold spaces.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field && index <= 15; ++index) {
        if (index == 14 || index == 15) {
            ticks += std::stod(field);
        }
    }
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string PolicyName(int tid) {
    switch (sched_getscheduler(tid)) {
        case SCHED_FIFO:
            return "FIFO";
        case SCHED_RR:
            return "RR";
        case SCHED_OTHER:
            return "normal";
        default:
            return "unknown";
    }
}

class BusyThreads {
  public:
    explicit BusyThreads(int count) {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back([this] {
                std::uint64_t spins = 0;
                while (!stop_.load(std::memory_order_relaxed)) {
                    ++spins;
                }
                sink_ += spins;
            });
        }
    }
    ~BusyThreads() {
        stop_ = true;
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sink_{0};
    std::vector<std::thread> threads_;
};

bool RunOnce(const std::string& label, const fs::path& file, int busy) {
    BusyThreads load(busy);
    Receiver receiver;
    if (!receiver.Open()) {
        std::cerr << "bench_pacing: no free port pair\n";
        return false;
    }
    std::shared_ptr<TRTPSend> sender =
        TRTPSend::CreateIt("127.0.0.1", receiver.port(), 128, 0, kPcm16Mono44100, kULawMono8000,
                           file.string(), 8000, "", false, 1, kPreDelayMs);
    std::this_thread::sleep_for(100ms);
    const std::optional<int> tid = SenderThreadId();
    while (!sender->wavfinished()) {
        std::this_thread::sleep_for(50ms);
    }
    const double cpuMs = tid ? CpuMilliseconds(*tid) : -1;
    const double tickedCpuMs = tid ? TickedCpuMilliseconds(*tid) : -1;
    const std::string policy = tid ? PolicyName(*tid) : "unknown";
    sender->SetStopped();
    while (!sender->finished()) {
        std::this_thread::sleep_for(20ms);
    }
    sender->Terminate();
    sender.reset();
    if (!receiver.WaitForBye(5s) || receiver.arrivals().empty()) {
        std::cerr << "bench_pacing: the stream did not arrive\n";
        return false;
    }

    const std::vector<Arrival>& arrivals = receiver.arrivals();
    std::vector<double> offsetsUs;
    std::uint64_t samples = 0;
    for (const Arrival& arrival : arrivals) {
        const double scheduleNs =
            static_cast<double>(arrival.timestamp - arrivals.front().timestamp) * 1e9 / kRate;
        const double arrivalNs =
            static_cast<double>(arrival.receivedns - arrivals.front().receivedns);
        offsetsUs.push_back(std::abs(arrivalNs - scheduleNs) / 1e3);
        samples += arrival.samples;
    }
    const double audioS = static_cast<double>(samples) / kRate;
    const double streamS =
        static_cast<double>(receiver.byens() - arrivals.front().receivedns) / 1e9;
    std::printf("%s\n", label.c_str());
    std::printf("  packets  %zu\n", arrivals.size());
    const auto worst = std::max_element(offsetsUs.begin(), offsetsUs.end()) - offsetsUs.begin();
    const auto late =
        std::count_if(offsetsUs.begin(), offsetsUs.end(), [](double us) { return us > 5000; });
    std::printf("  offset   p50 %.0f us, p99 %.0f us, max %.0f us (packet %td); %td over 5 ms\n",
                Percentile(offsetsUs, 0.5), Percentile(offsetsUs, 0.99), Maximum(offsetsUs), worst,
                late);
    std::printf("  length   %.4f s for %.4f s of audio (%+.4f %%)\n", streamS, audioS,
                (streamS - audioS) / audioS * 100);
    std::printf("  cpu      %.1f ms (%.3f %% of one core); utime + stime %.0f ms\n", cpuMs,
                cpuMs / 10 / streamS, tickedCpuMs);
    std::printf("  policy   %s\n", policy.c_str());
    return true;
}

int Run(const Options& options) {
    SIPPACKETSIZE = options.packetMs;
    SIPPOSTDELAY = kPostDelayMs;
    const TemporaryFolder folder("zentrana-bench");
    const fs::path file = folder.path() / "page.wav";
    bool ok = WriteMonoWav(file, static_cast<std::uint32_t>(options.seconds) * kRate);
    std::printf("%d s of audio in %d ms packets, %d ms of silence before and after\n",
                options.seconds, options.packetMs, kPreDelayMs);
    ok = ok && RunOnce("idle", file, 0);
    ok = ok && RunOnce(std::to_string(kBusyThreads) + " busy threads", file, kBusyThreads);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmark("bench_pacing", kUsage, argc, argv, ParseOptions, Run);
}
