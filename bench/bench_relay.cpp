// bench_relay: how long a caller's RTP packet takes through the live-page relay to the paging
// group's multicast stream, against a minimal C relay and against no relay at all.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench/arguments.h"
#include "bench/benchmain.h"
#include "bench/stats.h"
#include "bench/temporaryfolder.h"
#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/sip/rtpreceiveqx.h"
#include "service/storage/ciscozonetable.h"
#include "service/storage/globaldb.h"

using namespace zentrana;
using namespace zentrana::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kRtpHeaderSize = 12;
constexpr std::size_t kPayloadSize = 160;
// A packet that has not arrived by then is counted as lost.
constexpr int kReceiveTimeoutMs = 100;
constexpr auto kStartLimit = std::chrono::seconds(5);

struct Options {
    int packets = 3000;
    int intervalMs = 20;
    bool help = false;
    std::string error;
};

constexpr const char* kUsage =
    "Usage: bench_relay [--packets N] [--interval-ms MS]\n"
    "\n"
    "Starts the live-page relay in a child process (its own event loop, a database with one\n"
    "paging group on 127.0.0.1, no phones, the caller's port as the media it relays) and the\n"
    "minimal C relay minimalrelay from the same folder in another, each on a free UDP port of\n"
    "its own and each forwarding to a multicast group of its own on the loopback interface.\n"
    "Then, every MS milliseconds, N times: sends one 172-byte PCMU packet straight to a third\n"
    "group (the loopback floor), one to the minimal relay and one to ours, one after another\n"
    "(each path first in turn), and times each from the caller's send to its arrival at a\n"
    "member of the group. Prints per path the median, p99 and maximum in milliseconds and the\n"
    "packets lost. Needs multicast on the loopback interface (a route of 224.0.0.0/4 on lo).\n"
    "On a busy machine the tails are the scheduler's; run it under chrt -f 10 to see the\n"
    "relays' own.\n"
    "Target: our relay's p99 below 0.25 ms.\n"
    "\n"
    "  --packets N       packets per path (default 3000)\n"
    "  --interval-ms MS  time between packets (default 20)\n";

Options ParseOptions(int argc, char** argv) {
    Options options;
    options.error = ReadOptions(
        argc, argv,
        {
            {"--packets",
             [&](const std::string& v) { return ParseNumber(v, 1, 1000000, options.packets); }},
            {"--interval-ms",
             [&](const std::string& v) { return ParseNumber(v, 1, 1000, options.intervalMs); }},
        },
        options.help);
    return options;
}

// A file descriptor closed on destruction.
class Socket {
  public:
    Socket() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        if (fd_ < 0) {
            throw std::system_error(errno, std::generic_category(), "socket");
        }
    }
    ~Socket() { close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

sockaddr_in Address(const std::string& ip, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
    return address;
}

void Check(int result, const char* what) {
    if (result != 0) {
        throw std::system_error(errno, std::generic_category(), what);
    }
}

int FreeUdpPort() {
    const Socket probe;
    sockaddr_in address = Address("127.0.0.1", 0);
    Check(bind(probe.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), "bind");
    socklen_t length = sizeof address;
    Check(getsockname(probe.fd(), reinterpret_cast<sockaddr*>(&address), &length), "getsockname");
    return ntohs(address.sin_port);
}

// A member of a multicast group on the loopback interface that waits at most 100 ms for a
// datagram.
class GroupMember {
  public:
    GroupMember(const std::string& group, int port) {
        const int on = 1;
        Check(setsockopt(socket_.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), "reuse");
        sockaddr_in address = Address(group, port);
        Check(bind(socket_.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address),
              "bind to the group");
        ip_mreq membership{};
        inet_pton(AF_INET, group.c_str(), &membership.imr_multiaddr);
        inet_pton(AF_INET, "127.0.0.1", &membership.imr_interface);
        Check(
            setsockopt(socket_.fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership),
            "join the group on lo");
        const timeval timeout{0, kReceiveTimeoutMs * 1000};
        Check(setsockopt(socket_.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout),
              "receive time-out");
    }

    // Waits for the packet with this sequence number, skipping late ones; false on time-out.
    bool Await(std::uint16_t sequence) {
        std::uint8_t buffer[1500];
        for (;;) {
            const ssize_t size = recv(socket_.fd(), buffer, sizeof buffer, 0);
            if (size < 0) {
                return false;
            }
            if (size >= 4 && (buffer[2] << 8 | buffer[3]) == sequence) {
                return true;
            }
        }
    }

  private:
    Socket socket_;
};

// One way from the caller to a group: where the caller sends and who receives.
struct Path {
    Path(const char* pathName, const std::string& targetIp, int targetPort,
         const std::string& group, int groupPort)
        : name(pathName),
          target(Address(targetIp, targetPort)),
          member(std::make_unique<GroupMember>(group, groupPort)) {}

    const char* name;
    sockaddr_in target;
    std::unique_ptr<GroupMember> member;
    std::vector<double> millis;
    int lost = 0;
};

std::vector<std::uint8_t> PcmuPacket(std::uint16_t sequence) {
    std::vector<std::uint8_t> packet(kRtpHeaderSize + kPayloadSize, 0xFF);
    packet[0] = 0x80;
    packet[1] = 0;
    packet[2] = static_cast<std::uint8_t>(sequence >> 8);
    packet[3] = static_cast<std::uint8_t>(sequence);
    return packet;
}

// Runs work on the loop's thread and returns its result once it is done.
template <typename Work>
auto OnLoop(asio::io_context& events, Work work) {
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto result = task.get_future();
    asio::post(events, [&task] { task(); });
    return result.get();
}

// The relay under test on an event loop of its own thread, as the service runs it; it relays
// the packets of the caller's port only, as in a call.
class RelayUnderTest {
  public:
    RelayUnderTest(int localport, int callerport, const std::string& group, int groupport) {
        {
            TThreadDB db;
            CiscoZoneTable(db).Insert({"Bench", group, groupport, "127.0.0.1", 1, 50});
            groupId_ = CiscoZoneTable(db).FindId("Bench").value();
        }
        RelayOptions options;
        options.localport = localport;
        options.media = {"127.0.0.1", callerport};
        thread_ = std::thread([this] { events_.run(); });
        relay_ =
            OnLoop(events_, [&] { return TRTPReceiveQX::CreateIt(events_, groupId_, options); });
        if (relay_->finished()) {
            throw std::runtime_error("the relay could not open its port");
        }
    }

    ~RelayUnderTest() {
        OnLoop(events_, [this] {
            relay_.reset();
            return 0;
        });
        work_.reset();
        thread_.join();
    }

    RelayUnderTest(const RelayUnderTest&) = delete;
    RelayUnderTest& operator=(const RelayUnderTest&) = delete;

  private:
    int groupId_ = 0;
    asio::io_context events_;
    asio::executor_work_guard<asio::io_context::executor_type> work_ =
        asio::make_work_guard(events_);
    std::thread thread_;
    std::shared_ptr<TRTPReceiveQX> relay_;
};

// A child process that tells on a pipe when it is ready and runs until SIGTERM; ended by its
// process id. The relays run apart from the caller, as a service does.
class ChildProcess {
  public:
    explicit ChildProcess(const std::function<int(int readyFd)>& body) {
        int ready[2];
        Check(pipe(ready), "pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            _exit(body(ready[1]));
        }
        close(ready[1]);
        char line[8] = {};
        const ssize_t got = pid_ < 0 ? -1 : read(ready[0], line, sizeof line - 1);
        close(ready[0]);
        if (got <= 0) {
            End();
            throw std::runtime_error("a relay process did not start");
        }
    }

    ~ChildProcess() { End(); }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

  private:
    void End() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    pid_t pid_ = -1;
};

// Child body: minimalrelay from the folder of this program, its "ready" line on the pipe.
int RunMinimalRelay(int readyFd, int localport, const std::string& group, int groupport) {
    const auto program =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "minimalrelay";
    dup2(readyFd, STDOUT_FILENO);
    const std::string port = std::to_string(localport);
    const std::string target = std::to_string(groupport);
    execl(program.c_str(), "minimalrelay", port.c_str(), group.c_str(), target.c_str(),
          static_cast<char*>(nullptr));
    std::fprintf(stderr, "bench_relay: cannot run %s\n", program.c_str());
    return 127;
}

// Child body: our relay with a program folder, log and database of its own, until SIGTERM.
int RunOurRelay(int readyFd, int localport, int callerport, const std::string& group,
                int groupport) {
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    // Blocked before any thread starts, so that every thread leaves it to sigwait.
    sigprocmask(SIG_BLOCK, &terminate, nullptr);
    try {
        const TemporaryFolder home("relay");
        SetProgramDir(home.path());
        // Logging on, as a service that logs: the relay writes a line every 50 packets.
        SetLogOptions({true, true});
        StartLogging(home.path() / "logs");
        InitDatabase();
        {
            const RelayUnderTest relay(localport, callerport, group, groupport);
            const char ready[] = "ready\n";
            if (write(readyFd, ready, sizeof ready - 1) < 0) {
                return 1;
            }
            int signal = 0;
            sigwait(&terminate, &signal);
        }
        FreeGlobalDatabase();
        StopLogging();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_relay: %s\n", error.what());
        return 1;
    }
}

// The caller: one socket on a port of its own that sends to the relays and, through lo, straight
// to a group.
class Caller {
  public:
    explicit Caller(int port) {
        sockaddr_in local = Address("127.0.0.1", port);
        Check(bind(socket_.fd(), reinterpret_cast<sockaddr*>(&local), sizeof local),
              "bind the caller");
        in_addr loopback{};
        inet_pton(AF_INET, "127.0.0.1", &loopback);
        const unsigned char loop = 1;
        Check(setsockopt(socket_.fd(), IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback),
              "multicast interface");
        Check(setsockopt(socket_.fd(), IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop),
              "multicast loop");
    }

    // Sends the packet and waits for it at the path's group member.
    void Time(Path& path, std::uint16_t sequence) {
        const auto packet = PcmuPacket(sequence);
        const auto began = Clock::now();
        sendto(socket_.fd(), packet.data(), packet.size(), 0,
               reinterpret_cast<const sockaddr*>(&path.target), sizeof path.target);
        if (!path.member->Await(sequence)) {
            ++path.lost;
            return;
        }
        path.millis.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - began).count());
    }

  private:
    Socket socket_;
};

void Print(const Path& path) {
    std::printf("%-16s median %7.4f ms  p99 %7.4f ms  max %7.4f ms  lost %d of %zu\n", path.name,
                Median(path.millis), Percentile(path.millis, 0.99), Maximum(path.millis), path.lost,
                path.millis.size() + static_cast<std::size_t>(path.lost));
}

// Times every path, the paths taking turns packet by packet.
void Measure(const Options& options) {
    const int ourPort = FreeUdpPort();
    const int minimalPort = FreeUdpPort();
    const int groupPort = FreeUdpPort();
    const int callerPort = FreeUdpPort();
    std::vector<Path> paths;
    paths.reserve(3);
    paths.emplace_back("loopback floor", "239.255.60.1", groupPort, "239.255.60.1", groupPort);
    paths.emplace_back("minimal C relay", "127.0.0.1", minimalPort, "239.255.60.2", groupPort);
    paths.emplace_back("our relay", "127.0.0.1", ourPort, "239.255.60.3", groupPort);
    const ChildProcess minimal(
        [&](int ready) { return RunMinimalRelay(ready, minimalPort, "239.255.60.2", groupPort); });
    const ChildProcess ours([&](int ready) {
        return RunOurRelay(ready, ourPort, callerPort, "239.255.60.3", groupPort);
    });
    Caller caller(callerPort);

    // The relay forwards once it has read its group; the first packets may find it loading.
    const auto deadline = Clock::now() + kStartLimit;
    Path& ourPath = paths.back();
    for (std::uint16_t warmup = 60000; ourPath.millis.empty() && Clock::now() < deadline;
         ++warmup) {
        caller.Time(ourPath, warmup);
    }
    if (ourPath.millis.empty()) {
        throw std::runtime_error("the relay forwards nothing; is multicast on lo set up?");
    }
    ourPath.millis.clear();
    ourPath.lost = 0;

    std::printf("%d packets per path, one every %d ms\n", options.packets, options.intervalMs);
    auto next = Clock::now();
    for (int i = 0; i < options.packets; ++i) {
        // Each path goes first in turn: the first send after the pause finds colder caches.
        for (std::size_t turn = 0; turn < paths.size(); ++turn) {
            caller.Time(paths[(static_cast<std::size_t>(i) + turn) % paths.size()],
                        static_cast<std::uint16_t>(i));
        }
        next += std::chrono::milliseconds(options.intervalMs);
        std::this_thread::sleep_until(next);
    }
    for (const auto& path : paths) {
        Print(path);
    }
}

int Run(const Options& options) {
    Measure(options);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmark("bench_relay", kUsage, argc, argv, ParseOptions, Run);
}
