#pragma once

#include <optional>
#include <string>

#include "service/sip/sdpdirection.h"

namespace zentrana {

// What the agent's own SDP says: PCMU and telephone events on `port` of `localip`.
struct SdpSession {
    std::string localip;
    int port = 42010;
    SdpDirection direction = SdpDirection::SendRecv;
    // The session version of the o= line; a changed SDP within one dialog carries the previous
    // version plus one (RFC 3264 section 8).
    unsigned version = 2597;
};

// The answer to an offer that the agent takes. Nothing when localip holds a CR or an LF (it would
// add or break a line) or the port is not 0 to 65535 (0 refuses the stream).
std::optional<std::string> BuildSdpAnswer(const SdpSession& session);

// The agent's own offer, for an INVITE that came without one (RFC 3261 section 13.2.1); the same
// text as an answer, refused for the same values.
std::optional<std::string> BuildSdpOffer(const SdpSession& session);

}  // namespace zentrana
