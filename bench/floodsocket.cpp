/*
 * Sends UDP datagrams from a socket bound to one IPv4 address on a port the kernel picks, while a
 * background thread counts every datagram received on that same socket. The constructor binds,
 * reads the chosen port back and starts the counting thread last; the destructor raises stopping_,
 * joins the thread and only then closes the descriptor, so the thread never polls a closed socket.
 * SendTo and Answers may be called from other threads at any time, since the count is atomic and
 * the socket is used only for reading by the counter.
 */
#include "bench/floodsocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zentrana::bench {

namespace {

// Also bounds how long the destructor waits in join before the thread sees stopping_.
constexpr int kStopPollMs = 100;

// Throws for text that is not a dotted IPv4 address; port 0 lets bind choose a free port.
sockaddr_in EndpointOf(const std::string& address, unsigned short port) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &endpoint.sin_addr) != 1) {
        throw std::runtime_error("not an IPv4 address: " + address);
    }
    return endpoint;
}

}  // namespace

FloodSocket::FloodSocket(const std::string& address) {
    const sockaddr_in local = EndpointOf(address, 0);
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        throw std::runtime_error(std::string("no UDP socket: ") + std::strerror(errno));
    }
    // Bind used port 0, so the real port is known only from getsockname.
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(fd_);
        throw std::runtime_error("cannot bind to " + address + ": " + reason);
    }
    port_ = ntohs(bound.sin_port);
    // Started only after every step that can throw, so a throwing constructor never leaves a
    // joinable thread behind.
    counter_ = std::thread([this] { CountAnswers(); });
}

FloodSocket::~FloodSocket() {
    stopping_ = true;
    counter_.join();
    ::close(fd_);
}

// The address is parsed on every call and throws if it is not IPv4; true only when the kernel took
// the whole datagram.
bool FloodSocket::SendTo(const std::string& datagram, const std::string& address,
                         unsigned short port) {
    const sockaddr_in to = EndpointOf(address, port);
    return ::sendto(fd_, datagram.data(), datagram.size(), 0,
                    reinterpret_cast<const sockaddr*>(&to),
                    sizeof to) == static_cast<ssize_t>(datagram.size());
}

// Polls so that it notices the stop within kStopPollMs without closing the socket under the
// sender's feet.
void FloodSocket::CountAnswers() {
    std::array<char, 65536> buffer{};
    pollfd readable{fd_, POLLIN, 0};
    while (!stopping_) {
        // A timeout or poll error just loops back to check stopping_ again.
        if (::poll(&readable, 1, kStopPollMs) <= 0) {
            continue;
        }
        // Drains every queued datagram without blocking; the first failure, including an empty
        // queue, returns to poll, and each received datagram counts once whatever it holds.
        while (::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT) >= 0) {
            ++answers_;
        }
    }
}

}  // namespace zentrana::bench
