#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/sip/sdpdirection.h"

namespace zentrana {

// The audio stream of an SDP offer that the agent can take: PCMU over RTP to an IPv4 address.
struct SdpOffer {
    // Dotted IPv4; "0.0.0.0" for the old form of hold (RFC 2543), whose direction is inactive.
    std::string address;
    int port = 0;
    SdpDirection direction = SdpDirection::SendRecv;
    // The dynamic payload type of telephone events (RFC 4733) in the stream; -1 when none.
    int telephoneEvent = -1;

    bool operator==(const SdpOffer&) const = default;
};

// The offer, or why there is none, in a few words for the log.
struct SdpReading {
    std::optional<SdpOffer> offer;
    std::string reason;
};

// The first audio stream of the body that has a port, RTP/AVP or RTP/AVPF, PCMU (payload type 0)
// and an "IN IP4" dotted address at media level or else at session level. Its direction comes
// from the media level, else the session level, else sendrecv. Lines may end in CR LF or LF
// alone and carry trailing blanks. Never throws; the cost grows linearly with the body.
SdpReading ReadSdpOffer(std::string_view body);

}  // namespace zentrana
