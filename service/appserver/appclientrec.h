#pragma once

#include <asio/ip/tcp.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "service/commands/commandsession.h"

namespace zentrana {

// One accepted console connection.
struct TAppClientRec {
    enum State : std::uint8_t { kReady = 3, kWelcomePending = 4 };

    explicit TAppClientRec(asio::ip::tcp::socket socket) : socket(std::move(socket)) {}

    // Writes one message as a whole frame. Replies (connection thread) and notifications
    // (service thread) never interleave within a frame. Throws asio::system_error.
    void Write(std::string_view utf8Text);
    // Wakes the connection thread out of a blocking read.
    void Shutdown();

    std::string peerip;
    std::chrono::system_clock::time_point connecttime;
    std::chrono::system_clock::time_point lastactivity;
    std::atomic<std::uint8_t> clientstate{kWelcomePending};
    asio::ip::tcp::socket socket;
    std::unique_ptr<CommandSession> session;

  private:
    std::mutex writeLock_;
};

}  // namespace zentrana
