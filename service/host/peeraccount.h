#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace zentrana {

// Both ends of an IPv4 TCP connection as this side sees them.
struct TcpEndpoints {
    sockaddr_in local{};
    sockaddr_in remote{};
};

// The ends of a connected socket; nothing when it is not an IPv4 TCP connection.
std::optional<TcpEndpoints> EndpointsOf(int socket);

// The account that owns the socket at the other end of a connection made on this machine. The
// kernel tells it through NETLINK_SOCK_DIAG; /proc/net/tcp is the fallback.
std::optional<uid_t> LocalPeerUid(const TcpEndpoints& ends);

// The owner of the peer's socket, asked of the kernel with an inet_diag request.
std::optional<uid_t> PeerUidFromSockDiag(const TcpEndpoints& ends);
// The owner of the peer's socket, read from a table in the format of /proc/net/tcp.
std::optional<uid_t> PeerUidFromTcpTable(const TcpEndpoints& ends,
                                         const std::filesystem::path& table = "/proc/net/tcp");

}  // namespace zentrana
