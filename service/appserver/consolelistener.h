#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace zentrana {

// The listening socket of the application server, on 127.0.0.1 only: consoles run on this
// machine, and nothing else needs to reach the port. Opened early by
// the entry point, so that a second service on the same port ends before it touches anything.
class ConsoleListener {
  public:
    // Binds and listens; throws asio::system_error (for example when the port is taken).
    explicit ConsoleListener(unsigned short port);

    asio::ip::tcp::acceptor& Acceptor() { return acceptor_; }
    asio::io_context& Context() { return context_; }
    unsigned short Port() const { return acceptor_.local_endpoint().port(); }
    // Wakes a thread blocked in accept (used when the server is torn down).
    void Interrupt();

  private:
    asio::io_context context_;
    asio::ip::tcp::acceptor acceptor_;
};

}  // namespace zentrana
