/*
 * Opens the console socket on loopback when constructed, and unblocks a pending accept by shutting
 * the socket down.
 */
#include "service/appserver/consolelistener.h"

#include <sys/socket.h>

namespace zentrana {

ConsoleListener::ConsoleListener(unsigned short port) : acceptor_(context_) {
    const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(asio::socket_base::max_listen_connections);
}

void ConsoleListener::Interrupt() {
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
}

}  // namespace zentrana
