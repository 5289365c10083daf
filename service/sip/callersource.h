#pragma once

#include <asio/ip/address_v4.hpp>
#include <asio/ip/udp.hpp>
#include <string>

#include "service/sip/rtpreceiveqx.h"

namespace zentrana {

// Tells the caller's media apart from anything else that reaches the relay port. A datagram is
// the caller's when it comes from the address of the caller's SDP, from the SDP port or from the
// first port that address sends from: symmetric RTP through a NAT that maps the port but keeps
// the address then works, and the first port the caller uses is the only one it may use besides
// the one it announced. An address that is not an IPv4 address (a host name, nothing at all)
// matches no sender, nor does 0.0.0.0, the address of a call on hold.
class CallerSource {
  public:
    explicit CallerSource(const CallerMedia& media) { Reset(media); }

    // The caller's media moved (or was announced again): no port is pinned any more.
    void Reset(const CallerMedia& media);

    // True for a datagram of the caller's media; the first one pins its port.
    bool Accepts(const asio::ip::udp::endpoint& sender) {
        const auto address = sender.address();
        if (!address.is_v4() || address.to_v4() != address_) {
            return false;
        }
        const auto port = sender.port();
        if (pinnedPort_ == 0) {
            pinnedPort_ = port;
        }
        return port == pinnedPort_ || port == sdpPort_;
    }

    // The media as the SDP gave it, for the log: "address:port".
    const std::string& announced() const { return announced_; }
    // The SDP named an IPv4 address that can send.
    bool usable() const { return !address_.is_unspecified(); }

  private:
    asio::ip::address_v4 address_;
    unsigned short sdpPort_ = 0;
    // 0 until the caller's address has sent its first datagram.
    unsigned short pinnedPort_ = 0;
    std::string announced_;
};

}  // namespace zentrana
