#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <time.h>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zentrana::test {

// One datagram as the capture received it.
struct CapturedPacket {
    int socket = 0;  // 2i: RTP port of pair i, 2i + 1: its RTCP port
    std::vector<std::uint8_t> bytes;
    std::int64_t receivedns = 0;  // the kernel's receive time: orders packets across sockets
    // -1 when the datagram came without an IP_TTL control message.
    int ttl = -1;
};

// Receives everything sent to consecutive UDP ports (port pairs for RTP and RTCP) on the
// loopback interface, on a thread of its own so that no socket buffer overflows.
class RtpCapture {
  public:
    // 2 × pairs consecutive free ports on 127.0.0.1.
    static std::unique_ptr<RtpCapture> Unicast(int pairs = 1) {
        auto capture = std::unique_ptr<RtpCapture>(new RtpCapture);
        // nullptr when 100 attempts at a free block of ports all fail.
        if (!capture->BindConsecutive(inet_addr("127.0.0.1"), 2 * pairs)) {
            return nullptr;
        }
        capture->StartThread();
        return capture;
    }

    // One port pair on `group`, joined on the loopback interface; nullptr when this machine
    // does not deliver multicast on loopback.
    static std::unique_ptr<RtpCapture> Multicast(const std::string& group) {
        auto capture = std::unique_ptr<RtpCapture>(new RtpCapture);
        const in_addr_t address = inet_addr(group.c_str());
        // Both sockets bind the group address itself; the probe is read before the thread starts,
        // so it is never captured.
        if (!capture->BindConsecutive(address, 2) || !capture->JoinOnLoopback(address) ||
            !capture->ProbeArrives(address)) {
            return nullptr;
        }
        capture->StartThread();
        return capture;
    }

    ~RtpCapture() {
        // The thread is joined before the sockets close, so it never polls a closed descriptor.
        StopThread();
        CloseAll();
    }

    // The first port, the RTP port of pair 0; socket i listens on port() + i.
    int port() const { return port_; }

    // Ends the capture: every datagram received, in the order of arrival.
    std::vector<CapturedPacket> Finish() {
        // After the join only this thread touches packets_; the drain then reads, without
        // blocking, whatever arrived after the thread's last poll.
        StopThread();
        for (std::size_t i = 0; i < fds_.size(); ++i) {
            while (ReceiveOne(static_cast<int>(i), MSG_DONTWAIT)) {
            }
        }
        // stable_sort keeps the read order of packets with equal stamps, including any without a
        // stamp (0), which sort first.
        std::stable_sort(packets_.begin(), packets_.end(),
                         [](const CapturedPacket& a, const CapturedPacket& b) {
                             return a.receivedns < b.receivedns;
                         });
        return packets_;
    }

  private:
    RtpCapture() = default;

    bool BindConsecutive(in_addr_t address, int count) {
        // A port after the first may already be taken; each attempt closes everything and binds a
        // new block from a newly chosen first port.
        for (int attempt = 0; attempt < 100; ++attempt) {
            CloseAll();
            if (BindAll(address, count)) {
                return true;
            }
        }
        CloseAll();
        return false;
    }

    bool BindAll(in_addr_t address, int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                return false;
            }
            // Stored before any setup so that CloseAll releases it even when a later step fails.
            fds_.push_back(fd);
            // SO_TIMESTAMPNS attaches the arrival time and IP_RECVTTL the TTL to each received
            // datagram as control messages.
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
            ::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
            const int big = 4 << 20;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = address;
            // Socket 0 asks for port 0 and so gets a free port from the system; socket i then asks
            // for that port + i.
            local.sin_port = htons(static_cast<std::uint16_t>(i == 0 ? 0 : port_ + i));
            if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                return false;
            }
            if (i == 0) {
                socklen_t length = sizeof local;
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
                port_ = ntohs(local.sin_port);
                // The block must end at or below 65535: with count 2, a first port of 65535 is
                // rejected and the attempt is retried.
                if (port_ > 65535 - count) {
                    return false;
                }
            }
        }
        return true;
    }

    bool JoinOnLoopback(in_addr_t group) {
        // Every socket joins the group on the loopback interface; one failed join makes Multicast
        // return nullptr.
        ip_mreq membership{};
        membership.imr_multiaddr.s_addr = group;
        membership.imr_interface.s_addr = inet_addr("127.0.0.1");
        for (int fd : fds_) {
            if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) !=
                0) {
                return false;
            }
        }
        return true;
    }

    // Joining can succeed on an interface that never delivers multicast: try one datagram.
    bool ProbeArrives(in_addr_t group) {
        // A separate sender with the loopback interface chosen and multicast loopback on, so this
        // host receives its own datagram.
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        in_addr loopback{};
        loopback.s_addr = inet_addr("127.0.0.1");
        const unsigned char on = 1;
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &on, sizeof on);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = group;
        to.sin_port = htons(static_cast<std::uint16_t>(port_));
        const char probe[] = "probe";
        const bool sent = ::sendto(fd, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&to),
                                   sizeof to) == static_cast<ssize_t>(sizeof probe);
        ::close(fd);
        pollfd wait{fds_[0], POLLIN, 0};
        // Waits at most 500 ms on socket 0 for the probe.
        if (!sent || ::poll(&wait, 1, 500) != 1) {
            return false;
        }
        char discard[16];
        // sizeof probe counts the trailing zero, so a whole probe is 6 bytes.
        return ::recv(fds_[0], discard, sizeof discard, 0) == static_cast<ssize_t>(sizeof probe);
    }

    // The kernel turns time stamping on a moment after the first socket asks for it; until
    // then datagrams are stamped when they are read, which would not order them. Waits until
    // a datagram is stamped when it arrives.
    static void WaitForArrivalStamps() {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        // A socket that sends to itself: bound to a free loopback port whose number getsockname
        // reads back.
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_addr.s_addr = inet_addr("127.0.0.1");
        socklen_t length = sizeof self;
        ::bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length);
        bool active = false;
        for (int attempt = 0; attempt < 200 && !active; ++attempt) {
            const char probe = 0;
            ::sendto(fd, &probe, 1, 0, reinterpret_cast<sockaddr*>(&self), sizeof self);
            // The send time is taken before a 5 ms sleep, so a stamp taken on reading would be at
            // least 5 ms late; a stamp within 2 ms of sending counts as an arrival stamp.
            timespec sent{};
            clock_gettime(CLOCK_REALTIME, &sent);
            ::usleep(5000);
            char byte;
            iovec part{&byte, 1};
            alignas(cmsghdr) char control[128];
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            if (::recvmsg(fd, &message, 0) == 1) {
                const std::int64_t stamp = StampOf(message);
                active = stamp != 0 &&
                         stamp <= std::int64_t{sent.tv_sec} * 1000000000 + sent.tv_nsec + 2000000;
            }
        }
        ::close(fd);
    }

    static std::int64_t StampOf(msghdr& message) {
        for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr;
             item = CMSG_NXTHDR(&message, item)) {
            if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_TIMESTAMPNS) {
                timespec when{};
                std::copy_n(CMSG_DATA(item), sizeof when, reinterpret_cast<unsigned char*>(&when));
                return std::int64_t{when.tv_sec} * 1000000000 + when.tv_nsec;
            }
        }
        return 0;
    }

    void StartThread() {
        // Waiting first means the datagrams the thread reads carry arrival stamps that can order
        // them.
        WaitForArrivalStamps();
        thread_ = std::thread([this] {
            std::vector<pollfd> waits;
            for (int fd : fds_) {
                waits.push_back({fd, POLLIN, 0});
            }
            while (!stop_.load()) {
                // A 20 ms timeout lets the loop see stop_ within about that time even when nothing
                // arrives.
                if (::poll(waits.data(), waits.size(), 20) <= 0) {
                    continue;
                }
                for (std::size_t i = 0; i < waits.size(); ++i) {
                    if (waits[i].revents & POLLIN) {
                        // One datagram per ready socket per round, without blocking; the next poll
                        // reports any still waiting.
                        ReceiveOne(static_cast<int>(i), MSG_DONTWAIT);
                    }
                }
            }
        });
    }

    void StopThread() {
        // A second call finds the thread no longer joinable and only stores the flag again.
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    bool ReceiveOne(int socket, int flags) {
        // 65536 bytes hold any UDP datagram over IPv4, so none is cut short.
        std::vector<std::uint8_t> buffer(65536);
        alignas(cmsghdr) char control[256];
        iovec part{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(fds_[socket], &message, flags);
        // This also ends Finish's drain: a non-blocking read on an empty socket fails.
        if (got < 0) {
            return false;
        }
        CapturedPacket packet;
        packet.socket = socket;
        packet.bytes.assign(buffer.begin(), buffer.begin() + got);
        packet.receivedns = StampOf(message);
        for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr;
             item = CMSG_NXTHDR(&message, item)) {
            if (item->cmsg_level == IPPROTO_IP && item->cmsg_type == IP_TTL) {
                std::copy_n(CMSG_DATA(item), sizeof packet.ttl,
                            reinterpret_cast<unsigned char*>(&packet.ttl));
            }
        }
        packets_.push_back(std::move(packet));
        return true;
    }

    void CloseAll() {
        for (int fd : fds_) {
            ::close(fd);
        }
        fds_.clear();
    }

    std::vector<int> fds_;
    int port_ = 0;
    std::thread thread_;
    // Atomic because the test's thread sets it while the capture thread reads it.
    std::atomic<bool> stop_{false};
    // Written only by the capture thread while it runs, and by Finish after the join.
    std::vector<CapturedPacket> packets_;
};

}  // namespace zentrana::test
