#pragma once

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zentrana::test {

// A TCP client on loopback that sends raw bytes, to send what a well-behaved HTTP client never
// would: half a head, a bad request line, a body shorter than it said.
class RawClient {
  public:
    explicit RawClient(int port) : socket_(context_) {
        socket_.connect(
            {asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)});
    }

    void Send(std::string_view bytes) { asio::write(socket_, asio::buffer(bytes)); }

    // Tells the server that nothing more comes, as a client does once it has sent its request.
    void FinishSending() { socket_.shutdown(asio::ip::tcp::socket::shutdown_send); }

    // Everything the server sent until it closed the connection; nothing when the connection is
    // still open after the limit.
    std::optional<std::string> ReadUntilClosed(std::chrono::milliseconds limit) {
        std::string received;
        bool closed = false;
        asio::async_read(
            socket_, asio::dynamic_buffer(received),
            [&closed](const std::error_code& error, std::size_t) { closed = !!error; });
        context_.restart();
        context_.run_for(limit);
        if (!closed) {
            socket_.cancel();
            context_.restart();
            context_.run();
            return std::nullopt;
        }
        return received;
    }

  private:
    asio::io_context context_;
    asio::ip::tcp::socket socket_;
};

}  // namespace zentrana::test
