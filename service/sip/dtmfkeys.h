#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zentrana {

// The payload type that the SDP answer gives to telephone events (RFC 4733).
inline constexpr int kTelephoneEventPayloadType = 101;

// One telephone-event packet: the RTP timestamp names the key press, the rest describes it.
struct TelephoneEvent {
    std::uint32_t timestamp = 0;
    int event = 0;
    bool end = false;
    std::uint16_t duration = 0;
};

// The event of an RTP datagram that carries at least the four bytes of an event payload.
std::optional<TelephoneEvent> ReadTelephoneEvent(std::span<const std::uint8_t> datagram);

// Counts key presses from telephone events. Every event packet of one press carries the same
// timestamp (the start, the growing duration, the end packet and its retransmissions), so a
// press counts once, when the first packet with a new timestamp arrives. A short press whose
// end comes early is counted like any other, and it cannot hide the press after it.
class DtmfKeys {
  public:
    // The key of a press that starts with this packet: '0'-'9', '*', '#', 'A'-'D'; nothing for
    // further packets of a press already counted, or for events that are not keys.
    std::optional<char> Press(const TelephoneEvent& packet);

  private:
    std::optional<std::uint32_t> lastTimestamp_;
};

// The digits that a caller keys, completed by #. Keys other than digits and # add nothing.
class KeyedCode {
  public:
    // The digits keyed since the last #, once # completes them.
    std::optional<std::string> Add(char key);

  private:
    std::string digits_;
};

}  // namespace zentrana
