/*
 * Drives an asio io_context from ServeFor. Listen binds the acceptor and starts an accept chain in
 * which each OnAccepted arms the next Accept. Each admitted socket becomes an AuthConnection that
 * shares openConnections_ and decide_ by reference. The work guard keeps run_for from returning
 * early while nothing is pending, so ServeFor spends its whole period. StopListening ends the
 * chain by closing the acceptor.
 */
#include "service/phones/authhttpserver.h"

#include <memory>

namespace zentrana {

namespace {
// Accepting fails while the process is out of descriptors; trying again at once would spin on
// the connection still waiting in the backlog.
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(50);
}  // namespace

AuthHttpServer::AuthHttpServer(AuthServerLimits limits, AuthDecision decide)
    : limits_(limits),
      decide_(std::move(decide)),
      work_(asio::make_work_guard(context_)),
      acceptor_(context_),
      acceptRetry_(context_) {}

bool AuthHttpServer::Listen(int port) {
    const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::any(),
                                           static_cast<unsigned short>(port));
    std::error_code error;
    acceptor_.open(endpoint.protocol(), error);
    if (!error) {
        acceptor_.set_option(asio::socket_base::reuse_address(true), error);
    }
    if (!error) {
        acceptor_.bind(endpoint, error);
    }
    if (!error) {
        // The backlog is the system's maximum.
        acceptor_.listen(asio::socket_base::max_listen_connections, error);
    }
    if (error) {
        // Closing after any failed step lets a later Listen start from a closed acceptor.
        acceptor_.close(error);
        return false;
    }
    Accept();
    return true;
}

void AuthHttpServer::ServeFor(std::chrono::milliseconds period) {
    context_.run_for(period);
}

void AuthHttpServer::Interrupt() {
    context_.stop();
}

void AuthHttpServer::StopListening() {
    std::error_code ignored;
    acceptor_.close(ignored);
    acceptRetry_.cancel();
}

void AuthHttpServer::Accept() {
    acceptor_.async_accept([this](const std::error_code& error, asio::ip::tcp::socket socket) {
        OnAccepted(error, std::move(socket));
    });
}

void AuthHttpServer::OnAccepted(const std::error_code& error, asio::ip::tcp::socket socket) {
    // Closing the acceptor aborts the pending accept. The is_open check also drops a completion
    // that was already queued when StopListening ran; no new Accept is armed.
    if (error == asio::error::operation_aborted || !acceptor_.is_open()) {
        return;
    }
    if (error) {
        // Other accept errors retry after 50 ms. StopListening cancels this wait, and the
        // cancelled handler does not accept again.
        acceptRetry_.expires_after(kAcceptRetryDelay);
        acceptRetry_.async_wait([this](const std::error_code& waitError) {
            if (!waitError) {
                Accept();
            }
        });
        return;
    }
    // Beyond the cap the socket closes as it goes out of scope.
    if (openConnections_ < limits_.maxConnections) {
        // Nothing here keeps the pointer; the connection lives through its own handlers.
        std::make_shared<AuthConnection>(std::move(socket), decide_, openConnections_)
            ->Start(limits_.requestTimeout);
    }
    Accept();
}

}  // namespace zentrana
