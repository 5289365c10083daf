/*
 * Implements the length-prefixed framing of console connections over blocking Asio sockets.
 * ReadFrame reads the four-byte header, decodes and checks it, then reads the payload in bounded
 * chunks. WriteFrame prefixes the payload with EncodeFrame and writes both in one call. The status
 * of the returned FrameRead says whether its payload can be used.
 */
#include "service/protocol/framing.h"

#include <algorithm>
#include <asio/read.hpp>
#include <asio/write.hpp>

namespace zentrana {

namespace {

// The most that one read asks for. A length prefix is only a claim: the payload buffer grows
// with the bytes that really arrive, so a header alone costs nothing.
constexpr std::size_t kReadChunk = 64 * 1024;

bool ReadPayload(asio::ip::tcp::socket& socket, std::size_t length, std::string& payload) {
    payload.clear();
    while (payload.size() < length) {
        const std::size_t chunk = std::min(kReadChunk, length - payload.size());
        const std::size_t start = payload.size();
        payload.resize(start + chunk);
        asio::error_code error;
        const std::size_t got = socket.read_some(asio::buffer(&payload[start], chunk), error);
        // Shrinks back to what really arrived, so after an error the payload holds only received
        // bytes.
        payload.resize(start + got);
        if (error) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string EncodeFrame(std::string_view payload) {
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::string frame;
    frame.reserve(payload.size() + 4);
    // Most significant byte first: a 300-byte payload gets the header 00 00 01 2C.
    frame.push_back(static_cast<char>((length >> 24) & 0xFF));
    frame.push_back(static_cast<char>((length >> 16) & 0xFF));
    frame.push_back(static_cast<char>((length >> 8) & 0xFF));
    frame.push_back(static_cast<char>(length & 0xFF));
    frame.append(payload);
    return frame;
}

std::int32_t DecodeFrameLength(const unsigned char* header) {
    const std::uint32_t value = (std::uint32_t{header[0]} << 24) |
                                (std::uint32_t{header[1]} << 16) | (std::uint32_t{header[2]} << 8) |
                                std::uint32_t{header[3]};
    // Headers from 80 00 00 00 upward come out negative, which IsAcceptableFrameLength then
    // refuses.
    return static_cast<std::int32_t>(value);
}

bool IsAcceptableFrameLength(std::int32_t length) {
    return length >= 0 && length <= kMaxFrameLength;
}

FrameRead ReadFrame(asio::ip::tcp::socket& socket) {
    FrameRead result;
    unsigned char header[4];
    asio::error_code error;
    asio::read(socket, asio::buffer(header), error);
    if (error) {
        // Status stays Closed and length 0 when the header could not be read whole.
        return result;
    }
    result.length = DecodeFrameLength(header);
    if (!IsAcceptableFrameLength(result.length)) {
        result.status = FrameStatus::BadLength;
        return result;
    }
    if (!ReadPayload(socket, static_cast<std::size_t>(result.length), result.payload)) {
        // A cut-short payload is dropped; the status left as Closed tells the caller not to use
        // the frame.
        result.payload.clear();
        return result;
    }
    result.status = FrameStatus::Ok;
    return result;
}

void WriteFrame(asio::ip::tcp::socket& socket, std::string_view payload) {
    const std::string frame = EncodeFrame(payload);
    asio::write(socket, asio::buffer(frame));
}

}  // namespace zentrana
