#pragma once

#include <array>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "service/phones/authrequest.h"

namespace zentrana {

// The body of the reply ("AUTHORIZED" or not) to a credential that the client at peerAddress
// presented.
using AuthDecision =
    std::function<std::string(const ClaimedCredential& claim, const std::string& peerAddress)>;

// One client of the authentication server: reads one request, answers it and closes, all before
// a deadline, so that a client that sends nothing only holds its connection that long. Runs on
// the server's event loop and keeps itself alive through the handlers it has pending.
class AuthConnection : public std::enable_shared_from_this<AuthConnection> {
  public:
    // openConnections counts this connection until it is destroyed; it and decide must outlive
    // the event loop's handlers.
    AuthConnection(asio::ip::tcp::socket socket, const AuthDecision& decide,
                   std::size_t& openConnections);
    ~AuthConnection();
    AuthConnection(const AuthConnection&) = delete;
    AuthConnection& operator=(const AuthConnection&) = delete;

    void Start(std::chrono::steady_clock::duration timeout);

  private:
    void ReadHead();
    void OnHeadRead(const std::error_code& error, std::size_t bytes);
    void OnHeadComplete(std::size_t headLength);
    void ReadBody(const RequestHead& head);
    void Answer(const RequestHead& head, const std::string& body);
    void Send(std::string reply);
    // Reads what the client still sends until it closes, so that unread data does not make the
    // close reset the connection before the client has read the reply.
    void DrainUntilClosed();
    void Close();

    asio::ip::tcp::socket socket_;
    asio::steady_timer deadline_;
    const AuthDecision& decide_;
    std::size_t& openConnections_;
    std::string peerAddress_;
    std::string received_;
    std::string reply_;
    std::array<char, 2048> chunk_{};
};

}  // namespace zentrana
