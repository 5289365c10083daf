/*
 * A frame is a 4-byte big-endian payload length followed by the payload. ReadFrame checks the
 * length before allocating and reports failures as a status, while WriteFrame throws.
 */
#include "service/appserver/framing.h"

#include <asio/read.hpp>
#include <asio/write.hpp>

namespace zentrana {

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
    // A header with its top bit set yields a negative length, which IsAcceptableFrameLength
    // rejects.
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
        // On a read error or end of stream, the status stays as FrameRead initializes it.
        return result;
    }
    result.length = DecodeFrameLength(header);
    if (!IsAcceptableFrameLength(result.length)) {
        result.status = FrameStatus::BadLength;
        return result;
    }
    // Memory is allocated only after the length has been checked against kMaxFrameLength.
    result.payload.resize(static_cast<std::size_t>(result.length));
    asio::read(socket, asio::buffer(result.payload), error);
    if (error) {
        // A payload cut short is not returned in part.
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
