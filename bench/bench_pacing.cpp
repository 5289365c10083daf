// bench_pacing: how closely the RTP sender keeps a stream on its real-time schedule, idle and
// with every core busy, and what it costs, side by side with a plain sending loop.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/arguments.h"
#include "bench/benchmain.h"
#include "bench/pacingreference.h"
#include "bench/stats.h"
#include "bench/temporaryfolder.h"
#include "service/audio/rtprun.h"
#include "service/audio/rtpsend.h"

using namespace zentrana;
using namespace zentrana::bench;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Compares how closely two senders keep an RTP stream on its real-time schedule, and what each
// costs. Run writes a sine WAV, then calls MeasureStream for each run, each condition (idle or
// with busy threads) and each chosen sender. MeasureStream opens a Receiver on a loopback port
// pair, plays the file through TRTPSend or the reference loop, and waits for the RTCP BYE.
// FigureArrivals turns the kernel receive stamps into offsets from the RTP timestamp schedule and
// a length error, and medians across runs follow when there is more than one run. kRate is the
// sample rate of the file and the clock of the timestamps.
constexpr std::uint32_t kRate = 8000;
// Silence in milliseconds before the audio, passed to both senders through RtpTiming; it counts in
// the stream's length.
constexpr int kPreDelayMs = 1000;
constexpr int kPostDelayMs = 1000;
// Threads of normal priority that spin for the busy condition.
constexpr int kBusyThreads = 2;

enum class Sender { kOurs, kReference };

// Settings; within each condition the senders take their turns in the order of senders.
struct Options {
    int seconds = 60;
    int packetMs = 20;
    int runs = 1;
    std::vector<Sender> senders = {Sender::kOurs, Sender::kReference};
    bool help = false;
    std::string error;
};

constexpr const char* kUsage =
    "Usage: bench_pacing [--seconds S] [--packet-ms P] [--runs N] [--sender both|ours|reference]\n"
    "\n"
    "Plays an S-second (default 60) WAV file to a receiver on 127.0.0.1, in P-millisecond\n"
    "packets (default 20), with 1 s of silence before and after: on an idle machine, and with\n"
    "two busy threads of normal priority; N times each (default 1). Each stream is sent by\n"
    "  ours       the RTP sender, driven as the service drives it\n"
    "  reference  a plain loop at the same real-time priority: clock_nanosleep to each\n"
    "             packet's absolute due time, then sendto (same packets, no sender reports)\n"
    "taking turns (default both), so that both meet the same conditions.\n"
    "Prints per stream, and the median of the N runs:\n"
    "  p50/p99/max  |arrival - schedule| of every RTP packet in microseconds; the schedule of a\n"
    "               packet is its RTP timestamp after the first packet's, and arrivals are the\n"
    "               kernel's receive times after the first packet's\n"
    "  >5ms         packets more than 5 ms off\n"
    "  length       first packet to BYE, against the audio's length (silences included)\n"
    "  sender       CPU time of the sending thread (file conversion included), as a share of\n"
    "               one core over the stream\n"
    "  process      CPU time of the whole process but the receiver and the busy threads, as a\n"
    "               share of one core from the start of the send to its end\n"
    "  policy       the sending thread's scheduling policy (FIFO when real time was granted)\n";

// Maps the --sender word to the list of senders; any other word returns false and leaves the list
// as it was.
bool ParseSenders(const std::string& value, std::vector<Sender>& senders) {
    if (value == "both") {
        senders = {Sender::kOurs, Sender::kReference};
    } else if (value == "ours") {
        senders = {Sender::kOurs};
    } else if (value == "reference") {
        senders = {Sender::kReference};
    } else {
        return false;
    }
    return true;
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    options.error = ReadOptions(
        argc, argv,
        {
            {"--seconds",
             [&](const std::string& v) { return ParseNumber(v, 1, 3600, options.seconds); }},
            {"--packet-ms",
             [&](const std::string& v) { return ParseNumber(v, 20, 100, options.packetMs); }},
            {"--runs", [&](const std::string& v) { return ParseNumber(v, 1, 100, options.runs); }},
            {"--sender", [&](const std::string& v) { return ParseSenders(v, options.senders); }},
        },
        options.help);
    return options;
}

// Reads a CPU-time clock; a failed read gives zero.
std::chrono::nanoseconds CpuOfClock(clockid_t clock) {
    timespec used{};
    if (clock_gettime(clock, &used) != 0) {
        return {};
    }
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// Zero for a thread that is not joinable, so a thread must be read before it is joined.
std::chrono::nanoseconds CpuOfThread(std::thread& thread) {
    clockid_t clock{};
    if (!thread.joinable() || pthread_getcpuclockid(thread.native_handle(), &clock) != 0) {
        return {};
    }
    return CpuOfClock(clock);
}

// Writes the low bytes of value, least significant first, as the WAV fields need.
void PutLe(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.put(static_cast<char>(value >> (8 * i)));
    }
}

// Writes a 16-bit mono PCM WAV at kRate holding a 440 Hz sine of amplitude 8000. At two bytes per
// sample, 60 s is 480000 samples and 960000 data bytes. Returns the stream's state, which is false
// when opening or any write failed.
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

// One RTP packet as received: its timestamp, its payload size in bytes and its kernel receive
// stamp in realtime nanoseconds.
struct Arrival {
    std::uint32_t timestamp = 0;
    std::size_t samples = 0;
    std::int64_t receivedns = 0;
};

// Receives the stream on an RTP/RTCP port pair of 127.0.0.1 and notes the kernel's receive
// time of every packet, until the BYE.
class Receiver {
  public:
    // Tries up to 100 times to get an RTP port from the kernel and the port above it for RTCP.
    // Close first drops the previous attempt's sockets. Receiving starts only after
    // WaitForArrivalStamps, and false means no pair was found.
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

    // Stops and joins the thread if WaitForBye has not already done so, then closes the sockets.
    ~Receiver() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        Close();
    }

    int port() const { return port_; }
    // CPU time of the receiving thread; zero once the thread is joined.
    std::chrono::nanoseconds Cpu() { return CpuOfThread(thread_); }

    // Waits for the BYE; false when it did not come within the limit.
    bool WaitForBye(std::chrono::seconds limit) {
        // Checks every 10 ms. Whether or not the BYE came, the thread is stopped and joined, so
        // arrivals and byens are read afterwards with no thread writing them.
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
    // Index 0 is RTP and index 1 is RTCP. Port 0 lets the kernel pick, and getsockname learns
    // which port it picked; that port is kept in port_ only for the RTP socket. Kernel receive
    // stamps are requested on each socket.
    bool Bind(int index, int port) {
        fds_[index] = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fds_[index], SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        local.sin_port = htons(static_cast<std::uint16_t>(port));
        // RTP on 65535 would need port 65536 for RTCP, which does not exist, so that attempt
        // fails.
        if (port > 65535 ||
            ::bind(fds_[index], reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            return false;
        }
        socklen_t length = sizeof local;
        ::getsockname(fds_[index], reinterpret_cast<sockaddr*>(&local), &length);
        port_ = index == 0 ? ntohs(local.sin_port) : port_;
        return true;
    }

    // Closes whichever sockets are open and marks both slots closed, so it can be called
    // repeatedly.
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
        // The probe is read 5 ms after it was sent, so a stamp within 2 ms of sending is an
        // arrival stamp, while a stamp taken at read time would be at least 5 ms late. After 200
        // failed probes, about a second, it returns and receiving starts anyway.
        for (int attempt = 0; attempt < 200; ++attempt) {
            const char probe = 0;
            ::sendto(fds_[0], &probe, 1, 0, reinterpret_cast<sockaddr*>(&self), sizeof self);
            const std::int64_t sentns = RealtimeNs();
            std::this_thread::sleep_for(5ms);
            std::uint8_t byte = 0;
            // A failed read or an empty datagram counts as a failed probe.
            if (ReceiveStamped(fds_[0], &byte, 1, 0).value_or(0) != 0 &&
                lastStampNs_ <= sentns + 2000000) {
                return;
            }
        }
    }

    // The realtime clock, the one SCM_TIMESTAMPNS stamps use, so the two can be compared.
    static std::int64_t RealtimeNs() {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
    }

    // One datagram and its kernel time stamp (in lastStampNs_); its size, or nothing.
    std::optional<std::size_t> ReceiveStamped(int fd, std::uint8_t* buffer, std::size_t size,
                                              int flags) {
        // Room for the control messages, aligned as cmsghdr requires.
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
        // Cleared first, so a datagram that carries no stamp leaves zero rather than the previous
        // stamp.
        lastStampNs_ = 0;
        for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr;
             item = CMSG_NXTHDR(&message, item)) {
            if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_TIMESTAMPNS) {
                timespec when{};
                // Copied byte by byte, since CMSG_DATA need not be aligned for a timespec.
                std::copy_n(CMSG_DATA(item), sizeof when, reinterpret_cast<unsigned char*>(&when));
                lastStampNs_ = std::int64_t{when.tv_sec} * 1000000000 + when.tv_nsec;
            }
        }
        return static_cast<std::size_t>(got);
    }

    void Receive() {
        // The 20 ms poll timeout lets the loop see stop_ soon after it is set.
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
        // Datagrams shorter than 12 bytes cannot hold the RTP fixed header and are dropped.
        if (!got || *got < 12) {
            return;
        }
        const std::int64_t receivedns = lastStampNs_;
        if (index == 1) {
            // Byte 1 of an RTCP packet is its type, and 203 is BYE; only the first packet of a
            // datagram is looked at.
            if (buffer[1] == 203) {
                byens_ = receivedns;
                byeReceived_ = true;
            }
            return;
        }
        Arrival arrival;
        // The RTP timestamp, big-endian in bytes 4 to 7 of the fixed header.
        arrival.timestamp = static_cast<std::uint32_t>(buffer[4]) << 24 |
                            static_cast<std::uint32_t>(buffer[5]) << 16 |
                            static_cast<std::uint32_t>(buffer[6]) << 8 | buffer[7];
        // Everything after the 12-byte fixed header counts as payload.
        arrival.samples = *got - 12;
        arrival.receivedns = receivedns;
        arrivals_.push_back(arrival);
    }

    int fds_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
    // Set by the owner and read by the receiving thread.
    std::atomic<bool> stop_{false};
    // Set by the receiving thread and read by WaitForBye.
    std::atomic<bool> byeReceived_{false};
    // Written by the receiving thread; read only after that thread is joined.
    std::int64_t byens_ = 0;
    // Written by ReceiveStamped. Before the thread starts only WaitForArrivalStamps uses it, and
    // afterwards only the receiving thread does.
    std::int64_t lastStampNs_ = 0;
    std::vector<Arrival> arrivals_;
};

// The thread of this process with the given name, or nothing.
std::optional<int> ThreadNamed(const std::string& wanted) {
    // Reads each thread's comm name under /proc/self/task and returns the thread id of the first
    // match.
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == wanted) {
            return std::stoi(entry.path().filename().string());
        }
    }
    return std::nullopt;
}

// Time the thread has run on a processor so far, as the scheduler counts it.
double CpuMilliseconds(int tid) {
    // The first field of schedstat is run time in nanoseconds. If it cannot be read, the start
    // value makes the result -1, the same as SendCost's unknown.
    std::ifstream schedstat("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    double runningNs = -1e6;
    schedstat >> runningNs;
    return runningNs / 1e6;
}

// Scheduling policy of the thread with that id; a failed sched_getscheduler returns -1, which
// gives "unknown".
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

// Starts count threads that spin until destruction; each stores its spin count into sink_ when it
// ends, and the destructor joins them all.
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

    // Summed CPU time of the spinning threads; it reads zero once they are joined.
    std::chrono::nanoseconds Cpu() {
        std::chrono::nanoseconds total{0};
        for (std::thread& thread : threads_) {
            total += CpuOfThread(thread);
        }
        return total;
    }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sink_{0};
    std::vector<std::thread> threads_;
};

// What one stream cost its sender.
struct SendCost {
    // -1 until the sending thread's CPU time is read.
    double senderCpuMs = -1;
    std::string policy = "unknown";
};

// The owner's protocol of the service: poll for the end of the file, stop, wait for the
// sockets to be released, terminate, let go.
SendCost PlayThroughRtpSender(const fs::path& file, int port, const RtpTiming& timing) {
    std::shared_ptr<TRTPSend> sender = TRTPSend::CreateIt(
        "127.0.0.1", port, 128, 0, kPcm16Mono44100, kULawMono8000, file.string(), false, 1, timing);
    std::this_thread::sleep_for(100ms);
    const std::optional<int> tid = ThreadNamed("RTPSend");
    while (!sender->wavfinished()) {
        std::this_thread::sleep_for(50ms);
    }
    SendCost cost;
    if (tid) {
        cost.senderCpuMs = CpuMilliseconds(*tid);
        cost.policy = PolicyName(*tid);
    }
    sender->SetStopped();
    while (!sender->finished()) {
        std::this_thread::sleep_for(20ms);
    }
    sender->Terminate();
    return cost;
}

// PlanRun's plan for this timing drives the plain loop; its CPU time, and whether it got real-time
// priority, become the cost.
SendCost PlayThroughReferenceLoop(const fs::path& file, int port, const RtpTiming& timing) {
    const ReferenceResult result =
        SendReferenceStream({file.string(), PlanRun(timing, false), port});
    SendCost cost;
    cost.senderCpuMs = std::chrono::duration<double, std::milli>(result.cpu).count();
    cost.policy = result.realtime ? "FIFO" : "normal";
    return cost;
}

// Figures of one stream: offsets in microseconds, counts of packets, and shares and lengths in
// percent.
struct StreamFigures {
    double p50Us = 0;
    double p99Us = 0;
    double maxUs = 0;
    double over5Ms = 0;
    double lengthPercent = 0;  // off the audio's length
    double senderCpuPercent = 0;
    double processCpuPercent = 0;
    std::string policy;
};

// The offsets of the arrivals from their schedule, and the stream's length; returns its length
// in seconds.
double FigureArrivals(const Receiver& receiver, StreamFigures& figures) {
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
    // One sample is counted per payload byte, so 496000 bytes at 8000 per second is 62 s. Against
    // a stream of 62.0124 s up to the BYE, that gives a length of +0.02 %.
    const double audioS = static_cast<double>(samples) / kRate;
    const double streamS =
        static_cast<double>(receiver.byens() - arrivals.front().receivedns) / 1e9;
    figures.p50Us = Percentile(offsetsUs, 0.5);
    figures.p99Us = Percentile(offsetsUs, 0.99);
    figures.maxUs = Maximum(offsetsUs);
    figures.over5Ms = static_cast<double>(
        std::count_if(offsetsUs.begin(), offsetsUs.end(), [](double us) { return us > 5000; }));
    figures.lengthPercent = (streamS - audioS) / audioS * 100;
    return streamS;
}

// The load and the receiver are set up before the send, so both run throughout it. Process CPU is
// read around the send alone, with the receiver's and the busy threads' CPU subtracted. Both are
// destroyed on return, the receiver first.
std::optional<StreamFigures> MeasureStream(Sender which, const fs::path& file,
                                           const RtpTiming& timing, int busy) {
    BusyThreads load(busy);
    Receiver receiver;
    if (!receiver.Open()) {
        std::cerr << "bench_pacing: no free port pair\n";
        return std::nullopt;
    }
    // The bench's own threads are left out of the process figure.
    const auto others = [&] { return load.Cpu() + receiver.Cpu(); };
    const auto began = std::chrono::steady_clock::now();
    const auto processBefore = CpuOfClock(CLOCK_PROCESS_CPUTIME_ID) - others();
    const SendCost cost = which == Sender::kOurs
                              ? PlayThroughRtpSender(file, receiver.port(), timing)
                              : PlayThroughReferenceLoop(file, receiver.port(), timing);
    const auto processUsed = CpuOfClock(CLOCK_PROCESS_CPUTIME_ID) - others() - processBefore;
    // Elapsed time ends when the send returns, before the wait for the BYE.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - began;
    if (!receiver.WaitForBye(5s) || receiver.arrivals().empty()) {
        std::cerr << "bench_pacing: the stream did not arrive\n";
        return std::nullopt;
    }
    StreamFigures figures;
    const double streamS = FigureArrivals(receiver, figures);
    // Milliseconds divided by 10 and by seconds give a share of one core in percent: 300 ms of CPU
    // over a 62 s stream is 0.48 %.
    figures.senderCpuPercent = cost.senderCpuMs / 10 / streamS;
    figures.policy = cost.policy;
    // A share of one core over the elapsed time: 124 ms over 62 s is 0.2 %.
    figures.processCpuPercent =
        std::chrono::duration<double>(processUsed).count() / elapsed.count() * 100;
    return figures;
}

const char* NameOf(Sender which) {
    return which == Sender::kOurs ? "ours" : "reference";
}

void PrintFigures(const std::string& label, const StreamFigures& f) {
    std::printf(
        "%-24s p50 %6.0f  p99 %6.0f  max %6.0f us  >5ms %3.0f  length %+.4f %%  sender %.3f %%  "
        "process %.3f %%  %s\n",
        label.c_str(), f.p50Us, f.p99Us, f.maxUs, f.over5Ms, f.lengthPercent, f.senderCpuPercent,
        f.processCpuPercent, f.policy.c_str());
    std::fflush(stdout);
}

// Takes each field's median separately, so the row need not match any single run; the policy is
// the first run's. runs must not be empty.
StreamFigures MedianOf(const std::vector<StreamFigures>& runs) {
    const auto median = [&](double StreamFigures::*field) {
        std::vector<double> values;
        for (const StreamFigures& run : runs) {
            values.push_back(run.*field);
        }
        return Median(values);
    };
    StreamFigures figures;
    figures.p50Us = median(&StreamFigures::p50Us);
    figures.p99Us = median(&StreamFigures::p99Us);
    figures.maxUs = median(&StreamFigures::maxUs);
    figures.over5Ms = median(&StreamFigures::over5Ms);
    figures.lengthPercent = median(&StreamFigures::lengthPercent);
    figures.senderCpuPercent = median(&StreamFigures::senderCpuPercent);
    figures.processCpuPercent = median(&StreamFigures::processCpuPercent);
    figures.policy = runs.front().policy;
    return figures;
}

int Run(const Options& options) {
    // Packet length and silences, the same for both senders.
    const RtpTiming timing{options.packetMs, kPreDelayMs, kPostDelayMs};
    const TemporaryFolder folder("zentrana-bench");
    const fs::path file = folder.path() / "page.wav";
    if (!WriteMonoWav(file, static_cast<std::uint32_t>(options.seconds) * kRate)) {
        std::cerr << "bench_pacing: cannot write the WAV file\n";
        return 1;
    }
    std::printf("%d s of audio in %d ms packets, %d ms of silence before and after\n",
                options.seconds, options.packetMs, kPreDelayMs);
    // One load condition, with figures collected per sender index.
    struct Condition {
        std::string name;
        int busy;
        std::vector<std::vector<StreamFigures>> runs;  // per sender
    };
    std::vector<Condition> conditions = {
        {"idle", 0, std::vector<std::vector<StreamFigures>>(options.senders.size())},
        {std::to_string(kBusyThreads) + " busy", kBusyThreads,
         std::vector<std::vector<StreamFigures>>(options.senders.size())},
    };
    // Nested as run, then condition, then sender, so the senders alternate and meet the same
    // machine state within each run.
    for (int run = 1; run <= options.runs; ++run) {
        for (Condition& condition : conditions) {
            for (std::size_t s = 0; s < options.senders.size(); ++s) {
                const Sender which = options.senders[s];
                const auto figures = MeasureStream(which, file, timing, condition.busy);
                if (!figures) {
                    return 1;
                }
                // Printed as each stream finishes, so earlier results stay on screen when a later
                // stream fails.
                PrintFigures(
                    "run " + std::to_string(run) + " " + condition.name + " " + NameOf(which),
                    *figures);
                condition.runs[s].push_back(*figures);
            }
        }
    }
    // With one run the medians would only repeat that run's rows.
    if (options.runs > 1) {
        std::printf("median of %d runs\n", options.runs);
        for (const Condition& condition : conditions) {
            for (std::size_t s = 0; s < options.senders.size(); ++s) {
                PrintFigures(condition.name + " " + NameOf(options.senders[s]),
                             MedianOf(condition.runs[s]));
            }
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmark("bench_pacing", kUsage, argc, argv, ParseOptions, Run);
}
