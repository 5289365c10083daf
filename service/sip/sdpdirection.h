#pragma once

#include <optional>
#include <string_view>

namespace zentrana {

// Which way the media of an SDP stream flows, from the side that writes the SDP (RFC 3264
// section 5.1).
enum class SdpDirection { SendRecv, SendOnly, RecvOnly, Inactive };

// "sendrecv", "sendonly", "recvonly" or "inactive": the attribute name without "a=".
std::string_view DirectionAttribute(SdpDirection direction);

// The direction that an attribute name stands for; nothing for any other attribute.
std::optional<SdpDirection> DirectionOfAttribute(std::string_view attribute);

// The direction of the answer to an offered stream, for an agent that only takes in the
// caller's audio and never sends any (RFC 3264 section 6.1).
SdpDirection AnswerDirection(SdpDirection offered);

}  // namespace zentrana
