#include "bench/sipfloodmessages.h"

#include <initializer_list>

namespace zentrana::bench {

namespace {

// Not among the extensions that may page: the service has none stored.
const std::string kCaller = "6666";

enum class Kind { Invite, Bye, Options, FakeOk };
constexpr std::size_t kKinds = 4;

// Header lines, each with its line break.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

std::string Source(const FloodTarget& target) {
    return target.sourceAddress + ":" + std::to_string(target.sourcePort);
}

std::string Agent(const FloodTarget& target) {
    return target.agentAddress + ":" + std::to_string(target.agentPort);
}

std::string Offer(const FloodTarget& target) {
    return Lines({"v=0", "o=- 1 1 IN IP4 " + target.sourceAddress, "s=-",
                  "c=IN IP4 " + target.sourceAddress, "t=0 0", "m=audio 40000 RTP/AVP 0",
                  "a=rtpmap:0 PCMU/8000"});
}

std::string WithBody(std::string head, const std::string& body) {
    if (!body.empty()) {
        head += "Content-Type: application/sdp\r\n";
    }
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Request(const std::string& method, int cseq, const std::string& id,
                    const FloodTarget& target, const std::string& body) {
    return WithBody(Lines({
                        method + " sip:" + target.extension + "@" + Agent(target) + " SIP/2.0",
                        "Via: SIP/2.0/UDP " + Source(target) + ";branch=z9hG4bK" + id + ";rport",
                        "Max-Forwards: 70",
                        "From: <sip:" + kCaller + "@" + target.sourceAddress + ">;tag=f" + id,
                        "To: <sip:" + target.extension + "@" + target.agentAddress + ">",
                        "Call-ID: " + id + "@" + target.sourceAddress,
                        "CSeq: " + std::to_string(cseq) + " " + method,
                        "Contact: <sip:" + kCaller + "@" + Source(target) + ">",
                    }),
                    body);
}

// The answer names the agent in its Via, as if the agent had sent the request.
std::string FakeOk(std::size_t index, const std::string& id, const FloodTarget& target) {
    const std::string method = index / kKinds % 2 == 0 ? "REGISTER" : "INVITE";
    return WithBody(
        Lines({
            "SIP/2.0 200 OK",
            "Via: SIP/2.0/UDP " + Agent(target) + ";branch=z9hG4bK" + id + ";rport",
            "From: <sip:" + target.extension + "@" + target.agentAddress + ">;tag=f" + id,
            "To: <sip:" + target.extension + "@" + target.agentAddress + ">;tag=t" + id,
            "Call-ID: " + id + "@" + target.sourceAddress,
            "CSeq: " + std::to_string(index + 1) + " " + method,
            "Contact: <sip:" + target.extension + "@" + Source(target) + ">;expires=60",
        }),
        "");
}

}  // namespace

std::string FloodDatagram(std::size_t index, const FloodTarget& target) {
    const std::string id = "flood" + std::to_string(index);
    switch (static_cast<Kind>(index % kKinds)) {
        case Kind::Invite:
            return Request("INVITE", 1, id, target, Offer(target));
        case Kind::Bye:
            return Request("BYE", 2, id, target, "");
        case Kind::Options:
            return Request("OPTIONS", 1, id, target, "");
        case Kind::FakeOk:
            break;
    }
    return FakeOk(index, id, target);
}

}  // namespace zentrana::bench
