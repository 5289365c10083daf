#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentrana {

// A request with its values as the attributes of one PARAMETERS element, in order: P1, P2, ...
// for the values, then each named value under its own name.
std::string BuildRequest(std::string_view object, std::string_view command,
                         const std::vector<std::string>& values,
                         const std::vector<std::pair<std::string, std::string>>& named = {});

// True when the message's STATUS element (anywhere in the reply) says OSTATUS="E".
bool IsErrorReply(std::string_view reply);
// Root element name of a message, or empty when it is not XML.
std::string MessageRoot(std::string_view message);

// One console connection to the service, in UTF-8; frames and code page are handled here.
class ConsoleClient {
  public:
    using Milliseconds = std::chrono::milliseconds;

    // Connects and reads the welcome frame. A local address binds the client side first.
    // Throws std::runtime_error.
    void Connect(const std::string& host, unsigned short port, Milliseconds timeout,
                 const std::string& localAddress = {});
    const std::string& Welcome() const { return welcome_; }

    void Send(std::string_view utf8Text);
    // The next frame, or nothing when none arrived in time or the connection closed.
    std::optional<std::string> Receive(Milliseconds timeout);
    // Sends a request and waits for the reply to the same object and command. Notifications
    // that arrive meanwhile go to onNotification.
    std::optional<std::string> Request(
        std::string_view request, Milliseconds timeout,
        const std::function<void(const std::string&)>& onNotification = {});

    bool Closed() const { return closed_; }
    void Close();

  private:
    asio::io_context context_;
    asio::ip::tcp::socket socket_{context_};
    std::string welcome_;
    bool closed_ = false;
};

}  // namespace zentrana
