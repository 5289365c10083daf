/*
 * Sends RTP and RTCP packets over one IPv4 UDP socket to a host and a run of consecutive port
 * pairs. Open must succeed before any send. It checks the port range, resolves the host into
 * address_ and opens socket_, and for multicast sets the hop limit, loopback and optionally the
 * outbound interface. SendRtp uses the even port of each pair and SendRtcp the odd one. Close
 * drops the socket, after which sends report not_connected.
 */
#include "service/audio/rtpdestination.h"

#include <ifaddrs.h>
#include <netinet/in.h>

#include <asio/ip/multicast.hpp>
#include <memory>

#include "service/host/qxlogging.h"

namespace zentrana {

namespace {

constexpr int kHighestPort = 65535;

}  // namespace

// Walks the system's interface list and compares only IPv4 entries. It returns false when the list
// cannot be read.
bool IsLocalInterfaceAddress(const asio::ip::address_v4& address) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    // Frees the list on every return path.
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        // s_addr is in network order, while address_v4 built from an integer expects host order.
        if (asio::ip::address_v4(ntohl(ipv4->sin_addr.s_addr)) == address) {
            return true;
        }
    }
    return false;
}

bool TRtpDestination::Open(const std::string& host, int port, int portcount, int ttl,
                           const std::string& interfaceip) {
    host_ = host;
    port_ = port;
    portcount_ = portcount < 2 ? 1 : portcount;
    // The last port used is port + 2 * pairs - 1; for example, 5004 with 3 pairs ends at 5009,
    // which must not pass 65535.
    if (port < 1 || port + 2 * portcount_ - 1 > kHighestPort) {
        WriteLog("RTPSend: Invalid port " + std::to_string(port) + " for " +
                 std::to_string(portcount_) + " port pairs");
        return false;
    }
    if (!Resolve(host)) {
        return false;
    }
    std::error_code error;
    // Any earlier socket held in the optional is destroyed and replaced.
    socket_.emplace(context_);
    socket_->open(asio::ip::udp::v4(), error);
    if (error) {
        WriteLog("RTPSend: Unable to open a UDP socket: " + error.message());
        // Reset, so later sends report not_connected instead of using a socket that failed to
        // open.
        socket_.reset();
        return false;
    }
    if (multicast()) {
        return PrepareMulticast(ttl, interfaceip);
    }
    WriteLog("RTPSend: Sending to unicast address " + host_);
    return true;
}

bool TRtpDestination::Resolve(const std::string& host) {
    std::error_code error;
    // A dotted literal is used as it is; otherwise the name is resolved and the first IPv4 result
    // is taken.
    address_ = asio::ip::make_address_v4(host, error);
    if (!error) {
        return true;
    }
    asio::ip::udp::resolver resolver(context_);
    const auto results = resolver.resolve(asio::ip::udp::v4(), host, "", error);
    if (error || results.empty()) {
        WriteLog("RTPSend: Unable to resolve " + host + ": " +
                 (error ? error.message() : std::string("no IPv4 address")));
        return false;
    }
    address_ = results.begin()->endpoint().address().to_v4();
    // host_ is replaced by the dotted form, so later log lines show the address.
    host_ = address_.to_string();
    return true;
}

bool TRtpDestination::PrepareMulticast(int ttl, const std::string& interfaceip) {
    std::error_code error;
    // Only the low 8 bits are kept; 300 becomes 44. Loopback is enabled only when setting the hops
    // succeeded, and one check covers both options.
    socket_->set_option(asio::ip::multicast::hops(ttl & 0xFF), error);
    if (!error) {
        socket_->set_option(asio::ip::multicast::enable_loopback(true), error);
    }
    if (error) {
        WriteLog("RTPSend: Unable to set up multicast to " + host_ + ": " + error.message());
        return false;
    }
    if (interfaceip.empty()) {
        return true;
    }
    std::error_code parseError;
    const auto interfaceAddress = asio::ip::make_address_v4(interfaceip, parseError);
    // An unparsable or foreign interface address does not fail Open; the socket keeps the system's
    // route.
    if (parseError || !IsLocalInterfaceAddress(interfaceAddress)) {
        WriteLog("RTPSend: Interface " + interfaceip +
                 " is not an address of this machine; sending by the system's route");
        return true;
    }
    socket_->set_option(asio::ip::multicast::outbound_interface(interfaceAddress), error);
    if (error) {
        WriteLog("RTPSend: Unable to send through interface " + interfaceip + ": " +
                 error.message() + "; sending by the system's route");
    }
    return true;
}

void TRtpDestination::Close() {
    if (socket_) {
        std::error_code ignored;
        socket_->close(ignored);
        socket_.reset();
    }
}

std::error_code TRtpDestination::SendRtp(std::span<const std::uint8_t> packet) {
    return SendToEveryPair(packet, 0);
}

std::error_code TRtpDestination::SendRtcp(std::span<const std::uint8_t> packet) {
    return SendToEveryPair(packet, 1);
}

std::error_code TRtpDestination::SendToEveryPair(std::span<const std::uint8_t> packet, int offset) {
    if (!socket_) {
        return std::make_error_code(std::errc::not_connected);
    }
    std::error_code error;
    for (int pair = 0; pair < portcount_ && !error; ++pair) {
        const asio::ip::udp::endpoint endpoint(
            address_, static_cast<unsigned short>(port_ + 2 * pair + offset));
        // The loop stops at the first failed send, so later pairs are skipped and that error is
        // returned.
        socket_->send_to(asio::buffer(packet.data(), packet.size()), endpoint, 0, error);
    }
    return error;
}

}  // namespace zentrana
