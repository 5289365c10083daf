#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace zentrana::test {

// A TCP port that nothing listens on right now (another program may take it before the caller).
inline unsigned short FreePort() {
    asio::io_context context;
    asio::ip::tcp::acceptor acceptor(context,
                                     asio::ip::tcp::endpoint(asio::ip::address_v4::any(), 0));
    return acceptor.local_endpoint().port();
}

}  // namespace zentrana::test
