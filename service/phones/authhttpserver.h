#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <system_error>

#include "service/phones/authconnection.h"

namespace zentrana {

struct AuthServerLimits {
    // A connection that has not delivered its request by then is closed.
    std::chrono::milliseconds requestTimeout;
    // Connections beyond this many are closed as soon as they are accepted.
    std::size_t maxConnections;
};

// The HTTP side of the phones' authentication server: one event loop that accepts every
// connection at once and serves them all side by side, so that idle clients cannot keep a
// phone's request waiting. Runs on the thread that calls ServeFor.
class AuthHttpServer {
  public:
    AuthHttpServer(AuthServerLimits limits, AuthDecision decide);
    AuthHttpServer(const AuthHttpServer&) = delete;
    AuthHttpServer& operator=(const AuthHttpServer&) = delete;

    // Listens on every local IPv4 address. The address is reused so that a restarted server takes
    // its port back at once, but never shared: a port that another program listens on fails.
    bool Listen(int port);
    // Serves for the period on the calling thread.
    void ServeFor(std::chrono::milliseconds period);
    // Makes ServeFor return at once, now and from then on; safe from any thread.
    void Interrupt();
    // Closes the port; connections still open are closed when the server is destroyed.
    void StopListening();

  private:
    void Accept();
    void OnAccepted(const std::error_code& error, asio::ip::tcp::socket socket);

    // Declared before the loop: connections that the loop's pending handlers still hold give
    // back their count while the loop is destroyed, and read decide_ until then.
    std::size_t openConnections_ = 0;
    const AuthServerLimits limits_;
    const AuthDecision decide_;
    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    asio::ip::tcp::acceptor acceptor_;
    asio::steady_timer acceptRetry_;
};

}  // namespace zentrana
