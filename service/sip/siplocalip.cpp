/*
 * Finds an IPv4 address of this machine in dotted decimal in three ways: by resolving the
 * machine's own host name, by asking the kernel which source address a connected UDP socket would
 * use toward a peer, and by walking the interface list. LocalAddressToward tries each resolved
 * peer with RoutedSource, then falls back to FirstInterfaceAddress, then to the loopback text. The
 * lists from getaddrinfo and getifaddrs are held by unique_ptr with matching deleters, and the
 * probe socket closes itself, so each early return releases what was taken.
 */
#include "service/sip/siplocalip.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "service/sip/ipv4resolver.h"

namespace zentrana {

namespace {

constexpr std::size_t kHostNameLength = 128;
// Destination port used by LocalAddressToward when the caller's port is outside 1..65535.
constexpr int kSipPort = 5060;
// Last resort of LocalAddressToward, used only when no interface address is found either.
constexpr const char* kLoopback = "127.0.0.1";

// Deleter for unique_ptr, so a getaddrinfo list is freed on every return path.
struct AddrInfoFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

struct IfAddrsFree {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

// Closes the descriptor when it goes out of scope.
class UdpSocket {
  public:
    // SOCK_CLOEXEC keeps the descriptor out of programs started by exec. A failed socket() leaves
    // fd_ at -1, which the destructor skips and RoutedSource checks.
    UdpSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~UdpSocket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // Copying is deleted so that only one object ever closes a given descriptor.
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    int fd() const { return fd_; }

  private:
    int fd_;
};

std::string Dotted(const in_addr& address) {
    std::array<char, INET_ADDRSTRLEN> text{};
    if (inet_ntop(AF_INET, &address, text.data(), text.size()) == nullptr) {
        return {};
    }
    return text.data();
}

// The source address the routing table picks toward peer: connecting a UDP socket only chooses
// the route and the local address.
std::optional<asio::ip::address_v4> RoutedSource(const asio::ip::address_v4& peer, int port) {
    const UdpSocket probe;
    if (probe.fd() < 0) {
        return std::nullopt;
    }
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(static_cast<std::uint16_t>(port));
    // to_uint is in host order, so htonl turns it into the network order sockaddr_in needs.
    destination.sin_addr.s_addr = htonl(peer.to_uint());
    // Connecting a UDP socket sends no datagram; it fails when the kernel has no route to the
    // peer.
    if (::connect(probe.fd(), reinterpret_cast<const sockaddr*>(&destination),
                  sizeof destination) != 0) {
        return std::nullopt;
    }
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(probe.fd(), reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_addr.s_addr == htonl(INADDR_ANY)) {
        return std::nullopt;
    }
    return asio::ip::address_v4(ntohl(local.sin_addr.s_addr));
}

}  // namespace

std::string GetLocalIP() {
    std::array<char, kHostNameLength> hostname{};
    // Passing one byte less than the zero-filled buffer keeps a terminator in place even if the
    // name is cut short.
    if (gethostname(hostname.data(), hostname.size() - 1) != 0) {
        return {};
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // Only the first result is used; the AF_INET hint makes the cast to sockaddr_in below match.
    if (getaddrinfo(hostname.data(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return {};
    }
    const std::unique_ptr<addrinfo, AddrInfoFree> list(found);
    const auto* address = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    return Dotted(address->sin_addr);
}

std::string LocalAddressToward(const std::string& host, int port) {
    // For example port 0 or 70000 becomes 5060, while 5080 is kept.
    const int destinationPort = port > 0 && port <= 0xFFFF ? port : kSipPort;
    for (const asio::ip::address_v4& peer : ResolveIPv4(host)) {
        const auto source = RoutedSource(peer, destinationPort);
        // A peer that is not on loopback cannot answer to a loopback address.
        if (source && (!source->is_loopback() || peer.is_loopback())) {
            return source->to_string();
        }
    }
    const std::string fallback = FirstInterfaceAddress();
    return fallback.empty() ? kLoopback : fallback;
}

std::string FirstInterfaceAddress() {
    ifaddrs* found = nullptr;
    if (getifaddrs(&found) != 0) {
        return {};
    }
    const std::unique_ptr<ifaddrs, IfAddrsFree> list(found);
    for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
        // Skips entries without an address, non-IPv4 entries, interfaces that are down and
        // interfaces flagged as loopback.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        // Also skips a 127.x.x.x address on an interface that lacks the loopback flag.
        if (asio::ip::address_v4(ntohl(address->sin_addr.s_addr)).is_loopback()) {
            continue;
        }
        return Dotted(address->sin_addr);
    }
    return {};
}

}  // namespace zentrana
