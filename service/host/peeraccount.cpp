/*
 * Finds the user id that owns the other end of an IPv4 TCP connection made on the same host.
 * EndpointsOf reads a connected socket's local and remote addresses. LocalPeerUid then asks the
 * kernel over a sock_diag netlink socket for the TCP socket whose source is our remote end and
 * whose destination is our local end, and takes the owner from the answer. When that gives
 * nothing, it scans a table in the text format of /proc/net/tcp for the same pair of ends.
 */
#include "service/host/peeraccount.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace zentrana {

namespace {

// Closes the netlink socket on every way out.
class NetlinkSocket {
  public:
    // fd_ is negative when the socket cannot be created; callers check fd() before use.
    NetlinkSocket() : fd_(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {}
    ~NetlinkSocket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // Copying is deleted so that the descriptor is closed exactly once.
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Header and body are sent as one buffer, so nlmsg_len is the size of the whole struct.
struct DiagRequest {
    nlmsghdr header;
    inet_diag_req_v2 body;
};

// The peer's socket seen from the peer: its local end is our remote one and the other way round.
DiagRequest PeerSocketRequest(const TcpEndpoints& ends) {
    DiagRequest request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.body.sdiag_family = AF_INET;
    request.body.sdiag_protocol = IPPROTO_TCP;
    // All state bits set: the socket is matched in any TCP state.
    request.body.idiag_states = ~0U;
    // Ports and addresses are copied in network byte order straight from sockaddr_in; only the
    // first word of each address array is used for IPv4.
    request.body.id.idiag_sport = ends.remote.sin_port;
    request.body.id.idiag_dport = ends.local.sin_port;
    request.body.id.idiag_src[0] = ends.remote.sin_addr.s_addr;
    request.body.id.idiag_dst[0] = ends.local.sin_addr.s_addr;
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return request;
}

// Walks the answer's messages as NLMSG_OK and NLMSG_NEXT do, written out because those macros
// compare a signed length with an unsigned one, which clang refuses under -Werror.
std::optional<uid_t> UidOfAnswer(const char* data, std::size_t length) {
    std::size_t offset = 0;
    while (length - offset >= sizeof(nlmsghdr)) {
        const auto* header = reinterpret_cast<const nlmsghdr*>(data + offset);
        const std::size_t messageLength = header->nlmsg_len;
        // A length shorter than a header or reaching past the received bytes ends the walk.
        if (messageLength < sizeof(nlmsghdr) || messageLength > length - offset) {
            break;
        }
        if (header->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
            messageLength >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            const auto* message = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            return message->idiag_uid;
        }
        // Advances by the length rounded up to netlink alignment; when offset reaches length
        // exactly, the loop condition ends the walk.
        offset += NLMSG_ALIGN(messageLength);
        if (offset > length) {
            break;
        }
    }
    return std::nullopt;  // NLMSG_ERROR: no such socket
}

// "0100007F:1F90": the address as the kernel prints the raw 32 bits, then the port in hex.
bool SameEndpoint(const std::string& text, const sockaddr_in& address) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    try {
        // The kernel prints the address's 32 bits as stored, so they compare with s_addr directly,
        // while the port is printed in host order, hence ntohs; "1F90" is port 8080. Text that is
        // not hex makes stoul throw, which reads as no match.
        const auto raw = static_cast<std::uint32_t>(std::stoul(text.substr(0, colon), nullptr, 16));
        const auto port =
            static_cast<std::uint16_t>(std::stoul(text.substr(colon + 1), nullptr, 16));
        return raw == address.sin_addr.s_addr && port == ntohs(address.sin_port);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Both lookups must succeed and both ends must be IPv4; an IPv6 socket gives nothing.
std::optional<TcpEndpoints> EndpointsOf(int socket) {
    TcpEndpoints ends;
    socklen_t localLength = sizeof ends.local;
    socklen_t remoteLength = sizeof ends.remote;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&ends.local), &localLength) != 0 ||
        ::getpeername(socket, reinterpret_cast<sockaddr*>(&ends.remote), &remoteLength) != 0 ||
        ends.local.sin_family != AF_INET || ends.remote.sin_family != AF_INET) {
        return std::nullopt;
    }
    return ends;
}

std::optional<uid_t> LocalPeerUid(const TcpEndpoints& ends) {
    if (auto uid = PeerUidFromSockDiag(ends)) {
        return uid;
    }
    return PeerUidFromTcpTable(ends);
}

std::optional<uid_t> PeerUidFromSockDiag(const TcpEndpoints& ends) {
    const NetlinkSocket netlink;
    if (netlink.fd() < 0) {
        return std::nullopt;
    }
    // The one-second receive timeout bounds the wait for the kernel's answer.
    timeval patience{.tv_sec = 1, .tv_usec = 0};
    ::setsockopt(netlink.fd(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    // A zeroed address with port id 0 addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    DiagRequest request = PeerSocketRequest(ends);
    if (::sendto(netlink.fd(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof request)) {
        return std::nullopt;
    }
    // Aligned for nlmsghdr so that UidOfAnswer reads headers from an aligned buffer; only the
    // first recv is examined.
    alignas(nlmsghdr) std::array<char, 8192> answer{};
    const ssize_t received = ::recv(netlink.fd(), answer.data(), answer.size(), 0);
    if (received <= 0) {
        return std::nullopt;
    }
    return UidOfAnswer(answer.data(), static_cast<std::size_t>(received));
}

std::optional<uid_t> PeerUidFromTcpTable(const TcpEndpoints& ends,
                                         const std::filesystem::path& table) {
    std::ifstream file(table);
    std::string line;
    std::getline(file, line);  // the column titles
    while (std::getline(file, line)) {
        std::istringstream columns(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        uid_t uid = 0;
        // Lines with fewer columns, or a uid that does not parse, are skipped.
        if (!(columns >> slot >> local >> remote >> state >> queues >> timer >> retransmits >>
              uid)) {
            continue;
        }
        // The ends are swapped as in the netlink request: the peer's row has our remote end as its
        // local address.
        if (SameEndpoint(local, ends.remote) && SameEndpoint(remote, ends.local)) {
            return uid;
        }
    }
    return std::nullopt;
}

}  // namespace zentrana
