/*
 * Tests the SDP text builders. BuildSdpAnswer and BuildSdpOffer are checked to give the same fixed
 * text for a default session, and one setting is checked to change only its own line. Both must
 * refuse an address holding a line break and a port outside 0 to 65535. A built offer, read back
 * with ReadSdpOffer, must give the same address, port, direction and telephone-event payload. The
 * expected texts are derived from kSdpDefaultAnswer by swapping one substring.
 */
#include "service/sip/sdptexts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "service/sip/sdpoffer.h"
#include "tests/sip/sdpprint.h"

namespace zentrana {
namespace {

// The answer that phones and call managers have always received from the agent.
constexpr const char* kSdpDefaultAnswer =
    "v=0\r\n"
    "o=- 2597 2597 IN IP4 10.0.0.20\r\n"
    "s=session\r\n"
    "c=IN IP4 10.0.0.20\r\n"
    "t=0 0\r\n"
    "m=audio 42010 RTP/AVP 0 101\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "a=rtpmap:101 telephone-event/8000\r\n"
    "a=fmtp:101 0-15\r\n"
    "a=sendrecv\r\n";

// Only the address is set. The other fields keep their defaults, which the default-answer test
// pins to version 2597, port 42010 and sendrecv.
SdpSession SdpSessionOn(const char* localip) {
    return SdpSession{.localip = localip};
}

// Replaces the first occurrence only. `from` must occur in `text`: if find returns npos,
// std::string::replace throws std::out_of_range.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

TEST(SdpTexts, DefaultAnswerAndOfferAreTheAgentsUsualText) {
    EXPECT_EQ(BuildSdpAnswer(SdpSessionOn("10.0.0.20")), kSdpDefaultAnswer);
    // An offer and an answer from the same session are expected to be byte-identical.
    EXPECT_EQ(BuildSdpOffer(SdpSessionOn("10.0.0.20")), kSdpDefaultAnswer);
}

// Each setting changes its own line and nothing else.
TEST(SdpTexts, VersionPortAndDirectionShowInTheirLines) {
    // Each case starts from the default session and changes exactly one field, so any other
    // difference in the text fails the case.
    const auto with = [](auto change) {
        SdpSession session = SdpSessionOn("10.0.0.20");
        change(session);
        return session;
    };
    const struct {
        SdpSession session;
        std::string from;
        std::string to;
    } cases[] = {
        {with([](SdpSession& s) { s.version = 2598; }), "o=- 2597 2597 ", "o=- 2597 2598 "},
        {with([](SdpSession& s) { s.version = 4294967295u; }), "o=- 2597 2597 ",
         "o=- 2597 4294967295 "},
        {with([](SdpSession& s) { s.port = 5004; }), "m=audio 42010 ", "m=audio 5004 "},
        {with([](SdpSession& s) { s.port = 0; }), "m=audio 42010 ", "m=audio 0 "},
        {with([](SdpSession& s) { s.direction = SdpDirection::RecvOnly; }), "a=sendrecv",
         "a=recvonly"},
        {with([](SdpSession& s) { s.direction = SdpDirection::Inactive; }), "a=sendrecv",
         "a=inactive"},
        {with([](SdpSession& s) { s.localip = "192.168.1.7"; }), "IN IP4 10.0.0.20\r\ns",
         "IN IP4 192.168.1.7\r\ns"},
    };
    for (const auto& c : cases) {
        std::string expected = Replaced(kSdpDefaultAnswer, c.from, c.to);
        if (c.session.localip != "10.0.0.20") {
            expected = Replaced(expected, "c=IN IP4 10.0.0.20", "c=IN IP4 " + c.session.localip);
        }
        // Streaming c.to labels a failure with the line that was expected.
        EXPECT_EQ(BuildSdpAnswer(c.session), expected) << c.to;
        EXPECT_EQ(BuildSdpOffer(c.session), expected) << c.to;
    }
}

TEST(SdpTexts, RefuseBrokenAddressAndPortOutOfRange) {
    // An address with CR or LF would split the SDP. The second value would add its own m= line, so
    // each of these must give nullopt rather than a text.
    for (const char* localip : {"10.0.0.20\r\n", "10.0.0.20\nm=audio 1 RTP/AVP 0", "\r"}) {
        EXPECT_EQ(BuildSdpAnswer(SdpSessionOn(localip)), std::nullopt) << localip;
        EXPECT_EQ(BuildSdpOffer(SdpSessionOn(localip)), std::nullopt) << localip;
    }
    // These are the two values just outside the valid port range; port 0 is accepted above.
    for (const int port : {-1, 65536}) {
        SdpSession session = SdpSessionOn("10.0.0.20");
        session.port = port;
        EXPECT_EQ(BuildSdpAnswer(session), std::nullopt) << port;
        EXPECT_EQ(BuildSdpOffer(session), std::nullopt) << port;
    }
}

// What the agent sends is what it would take from a caller: the same address, port, direction
// and telephone events.
TEST(SdpTexts, ReadBackAsAnOffer) {
    // Covers all four directions, so each one survives writing and reading.
    for (const SdpDirection direction : {SdpDirection::SendRecv, SdpDirection::SendOnly,
                                         SdpDirection::RecvOnly, SdpDirection::Inactive}) {
        SdpSession session = SdpSessionOn("10.0.0.20");
        session.port = 5006;
        session.direction = direction;
        const std::optional<std::string> text = BuildSdpOffer(session);
        // ASSERT stops the iteration before *text is dereferenced on nullopt.
        ASSERT_TRUE(text);
        const SdpReading reading = ReadSdpOffer(*text);
        // telephoneEvent 101 is the payload type that the text maps to telephone-event/8000.
        // reading.reason is printed to explain a failed read.
        EXPECT_EQ(reading.offer, (SdpOffer{.address = "10.0.0.20",
                                           .port = 5006,
                                           .direction = direction,
                                           .telephoneEvent = 101}))
            << reading.reason;
    }
}

}  // namespace
}  // namespace zentrana
