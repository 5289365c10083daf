#include "service/sip/sdptexts.h"

#include <initializer_list>
#include <string_view>

#include "service/sip/dtmfkeys.h"

namespace zentrana {

namespace {

// The session id of the o= line never changes; only its version does.
constexpr std::string_view kSessionId = "2597";

bool IsSound(const SdpSession& session) {
    return session.localip.find_first_of("\r\n") == std::string::npos && session.port >= 0 &&
           session.port <= 65535;
}

// PCMU and the telephone events that the RTP receiver takes, in the agent's one audio stream.
std::string SessionText(const SdpSession& session) {
    const std::string event = std::to_string(kTelephoneEventPayloadType);
    std::string text;
    const auto line = [&text](std::initializer_list<std::string_view> pieces) {
        for (const std::string_view piece : pieces) {
            text += piece;
        }
        text += "\r\n";
    };
    line({"v=0"});
    line({"o=- ", kSessionId, " ", std::to_string(session.version), " IN IP4 ", session.localip});
    line({"s=session"});
    line({"c=IN IP4 ", session.localip});
    line({"t=0 0"});
    line({"m=audio ", std::to_string(session.port), " RTP/AVP 0 ", event});
    line({"a=rtpmap:0 PCMU/8000"});
    line({"a=rtpmap:", event, " telephone-event/8000"});
    line({"a=fmtp:", event, " 0-15"});
    line({"a=", DirectionAttribute(session.direction)});
    return text;
}

}  // namespace

std::optional<std::string> BuildSdpAnswer(const SdpSession& session) {
    if (!IsSound(session)) {
        return std::nullopt;
    }
    return SessionText(session);
}

std::optional<std::string> BuildSdpOffer(const SdpSession& session) {
    return BuildSdpAnswer(session);
}

}  // namespace zentrana
