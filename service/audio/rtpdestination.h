#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/ip/udp.hpp>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>

namespace zentrana {

// Where one stream goes: `portcount` consecutive RTP/RTCP port pairs (RTP on port + 2i, RTCP
// on port + 2i + 1) of one IPv4 address, through one UDP socket of the sending thread. A
// multicast group is sent to with the stream's time-to-live and loopback on; any other address
// through the same socket as plain unicast.
class TRtpDestination {
  public:
    // Resolves `host` (a host name to its first IPv4 address) and opens the socket. Every
    // problem is one log line; false when nothing can be sent.
    bool Open(const std::string& host, int port, int portcount, int ttl,
              const std::string& interfaceip);
    void Close();

    // The address in dotted decimal once open, else the host as given.
    const std::string& host() const { return host_; }
    bool multicast() const { return address_.is_multicast(); }

    // Sends one packet to every RTP port (RTCP port); the first error ends the round.
    std::error_code SendRtp(std::span<const std::uint8_t> packet);
    std::error_code SendRtcp(std::span<const std::uint8_t> packet);

  private:
    std::error_code SendToEveryPair(std::span<const std::uint8_t> packet, int offset);
    bool Resolve(const std::string& host);
    bool PrepareMulticast(int ttl, const std::string& interfaceip);

    std::string host_;
    asio::ip::address_v4 address_;
    int port_ = 0;
    int portcount_ = 1;
    asio::io_context context_;
    std::optional<asio::ip::udp::socket> socket_;
};

// True when `address` is an IPv4 address of one of this machine's interfaces.
bool IsLocalInterfaceAddress(const asio::ip::address_v4& address);

}  // namespace zentrana
