/*
 * Reads RFC 4733 telephone-event payloads out of RTP datagrams. DtmfKeys turns each new event
 * timestamp into at most one key. KeyedCode collects digit keys into a code that # completes.
 */
#include "service/sip/dtmfkeys.h"

#include <array>
#include <utility>

namespace zentrana {

namespace {

constexpr std::size_t kRtpHeaderSize = 12;
constexpr std::size_t kEventPayloadSize = 4;
constexpr std::uint8_t kEndBit = 0x80;

// RFC 4733 event codes 0-15 in key order.
constexpr std::array<char, 16> kKeys{'0', '1', '2', '3', '4', '5', '6', '7',
                                     '8', '9', '*', '#', 'A', 'B', 'C', 'D'};

// RTP timestamp from bytes 4-7 of the fixed header, big-endian.
std::uint32_t ReadTimestamp(std::span<const std::uint8_t> datagram) {
    return static_cast<std::uint32_t>(datagram[4]) << 24 |
           static_cast<std::uint32_t>(datagram[5]) << 16 |
           static_cast<std::uint32_t>(datagram[6]) << 8 | static_cast<std::uint32_t>(datagram[7]);
}

}  // namespace

std::optional<TelephoneEvent> ReadTelephoneEvent(std::span<const std::uint8_t> datagram) {
    // The event payload is read directly after the fixed 12-byte header, so 16 bytes is the
    // minimum.
    if (datagram.size() < kRtpHeaderSize + kEventPayloadSize) {
        return std::nullopt;
    }
    const auto payload = datagram.subspan(kRtpHeaderSize);
    // Payload byte 0 is the event, the top bit of byte 1 is the end flag, and bytes 2-3 are the
    // big-endian duration; for example, 05 80 01 40 gives event 5, end, duration 320.
    return TelephoneEvent{ReadTimestamp(datagram), payload[0], (payload[1] & kEndBit) != 0,
                          static_cast<std::uint16_t>(payload[2] << 8 | payload[3])};
}

std::optional<char> DtmfKeys::Press(const TelephoneEvent& packet) {
    // The timestamp is recorded before the range check, so repeats of a non-key event are skipped
    // too.
    if (lastTimestamp_ == packet.timestamp) {
        return std::nullopt;
    }
    lastTimestamp_ = packet.timestamp;
    if (packet.event < 0 || packet.event >= static_cast<int>(kKeys.size())) {
        return std::nullopt;
    }
    return kKeys[static_cast<std::size_t>(packet.event)];
}

std::optional<std::string> KeyedCode::Add(char key) {
    if (key == '#') {
        // Hands back the digits and empties the buffer; a lone # yields an empty string.
        return std::exchange(digits_, {});
    }
    if (key >= '0' && key <= '9') {
        digits_ += key;
    }
    return std::nullopt;
}

}  // namespace zentrana
