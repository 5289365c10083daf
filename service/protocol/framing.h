#pragma once

#include <asio/ip/tcp.hpp>
#include <cstdint>
#include <string>
#include <string_view>

namespace zentrana {

// Every message on a console connection is one frame: a signed 32-bit payload length, most
// significant byte first, then the payload bytes (Windows-1252 XML).
inline constexpr std::int32_t kMaxFrameLength = 16 * 1024 * 1024;

std::string EncodeFrame(std::string_view payload);
std::int32_t DecodeFrameLength(const unsigned char* header);
// Negative lengths and lengths above the cap are refused before anything is allocated.
bool IsAcceptableFrameLength(std::int32_t length);

enum class FrameStatus {
    Ok,
    Closed,     // the peer closed the connection or it broke
    BadLength,  // the length prefix is negative or too large; the connection must be closed
};

struct FrameRead {
    FrameStatus status = FrameStatus::Closed;
    std::int32_t length = 0;
    std::string payload;
};

// Blocks until a whole frame has arrived.
FrameRead ReadFrame(asio::ip::tcp::socket& socket);
// Writes the length and payload in one piece. Throws asio::system_error.
void WriteFrame(asio::ip::tcp::socket& socket, std::string_view payload);

}  // namespace zentrana
