#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <stdexcept>
#include <system_error>

namespace zentrana::test {

// A TCP port that nothing listens on right now (another program may take it before the caller).
inline unsigned short FreePort() {
    asio::io_context context;
    asio::ip::tcp::acceptor acceptor(context,
                                     asio::ip::tcp::endpoint(asio::ip::address_v4::any(), 0));
    return acceptor.local_endpoint().port();
}

// A UDP port that no socket is bound to right now (another program may take it before the
// caller).
inline unsigned short FreeUdpPort() {
    asio::io_context context;
    asio::ip::udp::socket socket(context, asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0));
    return socket.local_endpoint().port();
}

// A port free for UDP and TCP alike, for a SIP agent that listens on both.
inline unsigned short FreeUdpAndTcpPort() {
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const unsigned short port = FreeUdpPort();
        asio::io_context context;
        asio::ip::tcp::acceptor acceptor(context);
        std::error_code error;
        acceptor.open(asio::ip::tcp::v4(), error);
        acceptor.bind(asio::ip::tcp::endpoint(asio::ip::address_v4::any(), port), error);
        if (!error) {
            return port;
        }
    }
    throw std::runtime_error("no port is free for both UDP and TCP");
}

}  // namespace zentrana::test
