#include "service/sip/sdpoffer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tests/sip/sdpprint.h"
#include "tests/sip/sipsamples.h"

namespace zentrana {

namespace {

using test::SipLines;

// The offer of a call manager's INVITE: session-level address, telephone events on 101.
const std::string kSdpCucmOffer = SipLines({
    "v=0",
    "o=CiscoSystemsCCM-SIP 2000 1 IN IP4 10.0.0.5",
    "s=SIP Call",
    "c=IN IP4 10.0.0.31",
    "b=TIAS:64000",
    "t=0 0",
    "m=audio 24580 RTP/AVP 0 101",
    "a=ptime:20",
    "a=rtpmap:0 PCMU/8000",
    "a=rtpmap:101 telephone-event/8000",
    "a=fmtp:101 0-15",
});

// A softphone's offer: several codecs in its order of preference, PCMU among them, RTCP on its
// own port, telephone events on a payload type of its choice.
const std::string kSdpSoftphoneOffer = SipLines({
    "v=0",
    "o=- 3982917237 3982917238 IN IP4 192.168.1.50",
    "s=-",
    "c=IN IP4 192.168.1.50",
    "t=0 0",
    "m=audio 10000 RTP/AVP 96 9 0 8 102",
    "b=AS:96",
    "a=rtpmap:96 opus/48000/2",
    "a=fmtp:96 stereo=1;sprop-stereo=1",
    "a=rtpmap:9 G722/8000",
    "a=rtpmap:0 PCMU/8000",
    "a=rtpmap:8 PCMA/8000",
    "a=rtpmap:102 telephone-event/8000",
    "a=fmtp:102 0-15",
    "a=rtcp:10001",
    "a=rtcp-rsize",
    "a=ssrc:1234567 cname:softphone@192.168.1.50",
    "a=sendrecv",
    "a=label:1",
});

// Drops every CR and puts a space and a tab before every LF, so "t=0 0\r\n" becomes "t=0 0 \t\n";
// the call manager offer then checks bare LF line ends and trailing blanks without a second copy
// of the text.
std::string WithLfOnlyAndTrailingBlanks(const std::string& crlf) {
    std::string lf;
    for (const char c : crlf) {
        if (c == '\n') {
            lf += " \t\n";
        } else if (c != '\r') {
            lf += c;
        }
    }
    return lf;
}

// The session part of a minimal offer and its audio stream with whatever `more` adds.
std::string MinimalOffer(std::string_view session, std::string_view media) {
    // The session part goes between the s= and t= lines and the media part after t=; an empty
    // session part leaves the offer with no session-level address.
    return SipLines({"v=0", "o=- 1 1 IN IP4 10.0.0.9", "s=-"}) + std::string(session) +
           SipLines({"t=0 0"}) + std::string(media);
}

// Session-level address shared by most cases.
const std::string kSdpSessionAddress = SipLines({"c=IN IP4 10.0.0.9"});
// PCMU-only stream on port 4000; payload type 0 is PCMU in the RTP/AVP static table.
const std::string kSdpPcmuStream = SipLines({"m=audio 4000 RTP/AVP 0"});

// Defaults match the plain cases: sendrecv and a telephoneEvent of -1, the value expected whenever
// the offer's telephone events are absent or do not qualify.
SdpOffer Accepted(std::string address, int port, SdpDirection direction = SdpDirection::SendRecv,
                  int telephoneEvent = -1) {
    return {.address = std::move(address),
            .port = port,
            .direction = direction,
            .telephoneEvent = telephoneEvent};
}

struct SdpOfferCase {
    // Label printed with a failing case.
    const char* what;
    std::string body;
    SdpOffer offer;
};

TEST(ReadSdpOffer, TakesTheFirstAudioStreamThatQualifies) {
    const SdpOfferCase cases[] = {
        {"call manager", kSdpCucmOffer, Accepted("10.0.0.31", 24580, SdpDirection::SendRecv, 101)},
        {"softphone with several codecs", kSdpSoftphoneOffer,
         Accepted("192.168.1.50", 10000, SdpDirection::SendRecv, 102)},
        {"LF line ends and trailing blanks", WithLfOnlyAndTrailingBlanks(kSdpCucmOffer),
         Accepted("10.0.0.31", 24580, SdpDirection::SendRecv, 101)},
        {"last line without a line end", MinimalOffer(kSdpSessionAddress, "m=audio 4000 RTP/AVP 0"),
         Accepted("10.0.0.9", 4000)},
        {"port count", MinimalOffer(kSdpSessionAddress, SipLines({"m=audio 4000/2 RTP/AVP 0"})),
         Accepted("10.0.0.9", 4000)},
        {"highest port", MinimalOffer(kSdpSessionAddress, SipLines({"m=audio 65535 RTP/AVPF 0"})),
         Accepted("10.0.0.9", 65535)},
        {"media-level address overrides the session's",
         MinimalOffer(kSdpSessionAddress, kSdpPcmuStream + SipLines({"c=IN IP4 10.0.0.77"})),
         Accepted("10.0.0.77", 4000)},
        {"media-level IPv4 address under a session-level IPv6 one",
         MinimalOffer(SipLines({"c=IN IP6 2001:db8::1"}),
                      kSdpPcmuStream + SipLines({"c=IN IP4 10.0.0.77"})),
         Accepted("10.0.0.77", 4000)},
        {"address given only at media level",
         MinimalOffer("", kSdpPcmuStream + SipLines({"c=IN IP4 10.0.0.77"})),
         Accepted("10.0.0.77", 4000)},
        {"audio after video",
         MinimalOffer(kSdpSessionAddress,
                      SipLines({"m=video 5000 RTP/AVP 0", "a=recvonly", "m=audio 4000 RTP/AVP 0"})),
         Accepted("10.0.0.9", 4000)},
        {"second audio stream with its own attributes after a refused one",
         MinimalOffer(kSdpSessionAddress,
                      SipLines({"m=audio 4000 RTP/SAVP 0 100", "a=rtpmap:100 telephone-event/8000",
                                "a=sendonly", "c=IN IP4 10.0.0.1", "m=audio 4002 RTP/AVP 0 101",
                                "a=rtpmap:101 telephone-event/8000"})),
         Accepted("10.0.0.9", 4002, SdpDirection::SendRecv, 101)},
        {"telephone events named in capitals, channels written out",
         MinimalOffer(kSdpSessionAddress, SipLines({"m=audio 4000 RTP/AVP 0 110",
                                                    "a=rtpmap:110 TELEPHONE-EVENT/8000/1"})),
         Accepted("10.0.0.9", 4000, SdpDirection::SendRecv, 110)},
        {"telephone events mapped but not in the format list",
         MinimalOffer(kSdpSessionAddress,
                      kSdpPcmuStream + SipLines({"a=rtpmap:101 telephone-event/8000"})),
         Accepted("10.0.0.9", 4000)},
        {"telephone events at 16 kHz",
         MinimalOffer(kSdpSessionAddress, SipLines({"m=audio 4000 RTP/AVP 0 101",
                                                    "a=rtpmap:101 telephone-event/16000"})),
         Accepted("10.0.0.9", 4000)},
        {"telephone events on a static payload type",
         MinimalOffer(kSdpSessionAddress,
                      SipLines({"m=audio 4000 RTP/AVP 0 13", "a=rtpmap:13 telephone-event/8000"})),
         Accepted("10.0.0.9", 4000)},
    };
    for (const SdpOfferCase& c : cases) {
        const SdpReading reading = ReadSdpOffer(c.body);
        // The reason is printed so an unexpected refusal shows why.
        EXPECT_EQ(reading.offer, c.offer) << c.what << ": " << reading.reason;
        // A successful read must leave the reason empty.
        EXPECT_EQ(reading.reason, "") << c.what;
    }
}

TEST(ReadSdpOffer, DirectionOfTheMediaElseOfTheSessionAndTheOldHold) {
    // Each case adds its lines after the session address and after the PCMU stream, so only
    // direction attributes differ between cases.
    const auto read = [](std::string_view session, std::string_view media) {
        return ReadSdpOffer(MinimalOffer(kSdpSessionAddress + std::string(session),
                                         kSdpPcmuStream + std::string(media)));
    };
    // The expected direction alone is checked here; address and port are covered above.
    const struct {
        const char* what;
        SdpReading reading;
        SdpDirection direction;
    } cases[] = {
        {"none given", read("", ""), SdpDirection::SendRecv},
        {"media sendonly", read("", SipLines({"a=sendonly"})), SdpDirection::SendOnly},
        {"media recvonly", read("", SipLines({"a=recvonly"})), SdpDirection::RecvOnly},
        {"media inactive", read("", SipLines({"a=inactive"})), SdpDirection::Inactive},
        {"session inactive", read(SipLines({"a=inactive"}), ""), SdpDirection::Inactive},
        {"media over session", read(SipLines({"a=inactive"}), SipLines({"a=sendrecv"})),
         SdpDirection::SendRecv},
        {"first of two", read("", SipLines({"a=sendonly", "a=sendrecv"})), SdpDirection::SendOnly},
        {"trailing blank", read("", "a=sendonly \r\n"), SdpDirection::SendOnly},
    };
    for (const auto& c : cases) {
        // ASSERT stops before the dereference below when no offer was accepted.
        ASSERT_TRUE(c.reading.offer) << c.what << ": " << c.reading.reason;
        EXPECT_EQ(c.reading.offer->direction, c.direction) << c.what;
    }

    // A hold by address 0.0.0.0 is inactive whatever the attributes say.
    for (const std::string& media : {SipLines({"c=IN IP4 0.0.0.0", "a=sendrecv"}),
                                     SipLines({"c=IN IP4 0.0.0.0", "a=sendonly"})}) {
        const SdpReading held = read("", media);
        EXPECT_EQ(held.offer, Accepted("0.0.0.0", 4000, SdpDirection::Inactive)) << media;
    }
}

// Not SDP at all: another protocol's text, a NUL byte, an "m=" line that does not start a line.
constexpr char kSdpJunk[] = "HTTP/1.1 200 OK\r\n\0\xff=m=audio 4000 RTP/AVP 0 x=";

// Every case must yield no offer and exactly the given reason text, so changing a message in the
// reader means changing it here.
TEST(ReadSdpOffer, RefusesWithAReason) {
    // One reason covers every malformed IPv4 address, host names, multicast TTLs and non-IN
    // networks alike.
    const std::string kBadAddress = "connection address is not IN IP4 a.b.c.d";
    // One reason covers out-of-range, non-numeric and missing ports, and a bad or empty port
    // count.
    const std::string kBadPort = "audio port is not a number from 1 to 65535";
    // Puts the given line where the session-level address goes, in front of the PCMU stream.
    const auto withAddress = [](std::string_view line) {
        return MinimalOffer(SipLines({line}), kSdpPcmuStream);
    };
    // Uses the given line as the whole media part under the usual session address.
    const auto withStream = [](std::string_view line) {
        return MinimalOffer(kSdpSessionAddress, SipLines({line}));
    };
    // The junk body is built with an explicit length, sizeof minus one, so the embedded NUL and
    // the bytes after it stay in the body; the "m=audio" in it does not start a line and so must
    // not be read as a stream. An IPv6 address gets its own reason, whether at session level or
    // overriding an IPv4 one at media level, and an address given only under a video stream does
    // not count for the audio stream.
    const struct {
        const char* what;
        std::string body;
        std::string reason;
    } cases[] = {
        {"empty body", "", "no SDP body"},
        {"blank lines", "\r\n \r\n", "no SDP body"},
        {"junk", std::string(kSdpJunk, sizeof kSdpJunk - 1), "no audio stream"},
        {"video only", withStream("m=video 5000 RTP/AVP 0"), "no audio stream"},
        {"port 0", withStream("m=audio 0 RTP/AVP 0"), "audio stream switched off (port 0)"},
        {"port above 65535", withStream("m=audio 65536 RTP/AVP 0"), kBadPort},
        {"negative port", withStream("m=audio -4000 RTP/AVP 0"), kBadPort},
        {"port not a number", withStream("m=audio 4k RTP/AVP 0"), kBadPort},
        {"port count 0", withStream("m=audio 4000/0 RTP/AVP 0"), kBadPort},
        {"port count missing", withStream("m=audio 4000/ RTP/AVP 0"), kBadPort},
        {"no port", withStream("m=audio"), kBadPort},
        {"secure RTP", withStream("m=audio 4000 RTP/SAVP 0"), "audio transport is not RTP/AVP"},
        {"no transport", withStream("m=audio 4000"), "audio transport is not RTP/AVP"},
        {"no PCMU", withStream("m=audio 4000 RTP/AVP 8 9 101"), "no PCMU among the audio formats"},
        {"PCMU mapped on a dynamic type only",
         MinimalOffer(kSdpSessionAddress,
                      SipLines({"m=audio 4000 RTP/AVP 96", "a=rtpmap:96 PCMU/8000"})),
         "no PCMU among the audio formats"},
        {"no format at all", withStream("m=audio 4000 RTP/AVP"), "no PCMU among the audio formats"},
        {"no address", MinimalOffer("", kSdpPcmuStream), "no connection address"},
        {"address only in another stream",
         MinimalOffer("", SipLines({"m=video 5000 RTP/AVP 0", "c=IN IP4 10.0.0.1",
                                    "m=audio 4000 RTP/AVP 0"})),
         "no connection address"},
        {"IPv6 session address", withAddress("c=IN IP6 2001:db8::1"), "IPv6 connection address"},
        {"IPv6 media address overriding an IPv4 session one",
         MinimalOffer(kSdpSessionAddress, kSdpPcmuStream + SipLines({"c=IN IP6 2001:db8::1"})),
         "IPv6 connection address"},
        {"three octets", withAddress("c=IN IP4 10.0.0"), kBadAddress},
        {"five octets", withAddress("c=IN IP4 10.0.0.1.2"), kBadAddress},
        {"octet above 255", withAddress("c=IN IP4 10.0.0.256"), kBadAddress},
        {"empty octet", withAddress("c=IN IP4 10..0.1"), kBadAddress},
        {"host name", withAddress("c=IN IP4 pbx.example.com"), kBadAddress},
        {"multicast with TTL", withAddress("c=IN IP4 224.2.1.1/127"), kBadAddress},
        {"no address after the type", withAddress("c=IN IP4"), kBadAddress},
        {"other network", withAddress("c=ATM NSAP 47.0005.80"), kBadAddress},
        {"every audio stream refused, the first one's reason",
         withStream("m=audio 0 RTP/AVP 0\r\nm=audio 4002 RTP/AVP 8"),
         "audio stream switched off (port 0)"},
    };
    // In the last case both audio streams are refused and the reason of the first one (port 0) is
    // the one reported.
    for (const auto& c : cases) {
        const SdpReading reading = ReadSdpOffer(c.body);
        EXPECT_EQ(reading.offer, std::nullopt) << c.what;
        EXPECT_EQ(reading.reason, c.reason) << c.what;
    }
}

}  // namespace
}  // namespace zentrana
