/*
 * Checks ReadSipHeaders, HostOfUri and IsLooseRoute against sample SIP text. Each test builds a
 * message or URI as a string, parses it and compares the resulting fields with expected values.
 * The cases cover compact header names, folded and comma-separated headers, fields of a response
 * such as digest parameters and Retry-After, and junk that must leave the checked fields at their
 * start values.
 */
#include "service/sip/sipheaders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace zentrana {
namespace {

using ::testing::ElementsAre;

TEST(ReadSipHeaders, ReadsTheFieldsOfARequestThroughARecordRoutingProxy) {
    const std::string text =
        "INVITE sip:2000@10.0.0.20:5070 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKproxy;rport=5060;received=10.1.1.1\r\n"
        "v: SIP/2.0/UDP 10.0.0.31:5062;branch=z9hG4bKphone\r\n"
        "Record-Route: <sip:127.0.0.1;lr;ftag=a>\r\n"
        "Record-Route: <sip:10.0.0.9;lr>,\r\n <sip:10.0.0.8;lr>\r\n"
        "From: \"Desk, Front\" <sip:1001@10.0.0.5;x=1>;tag=98765;other=2\r\n"
        "t: <sip:2000@10.0.0.20>\r\n"
        "m: <sip:1001@10.0.0.31:5062;transport=udp>;expires=60\r\n"
        "Content-Type: application/SDP; charset=x\r\n"
        "l: 5\r\n"
        "\r\n"
        "v=0\r\nmore";
    // The compact names v, t, m and l stand for Via, To, Contact and Content-Length. Only the
    // first Via, the proxy's, fills the via fields; the phone's second Via is passed over.
    const SipHeaderFields fields = ReadSipHeaders(text);
    EXPECT_EQ(fields.method, "INVITE");
    EXPECT_EQ(fields.requesturi, "sip:2000@10.0.0.20:5070");
    EXPECT_EQ(fields.viahost, "127.0.0.1");
    EXPECT_EQ(fields.viaport, 5060);
    EXPECT_EQ(fields.viarport, 5060);
    EXPECT_EQ(fields.viareceived, "10.1.1.1");
    EXPECT_EQ(fields.viabranch, "z9hG4bKproxy");
    // Record-Route values are split at commas, including across the folded line that starts with a
    // blank. They are kept in header order with their angle brackets.
    EXPECT_THAT(fields.recordroutes,
                ElementsAre("<sip:127.0.0.1;lr;ftag=a>", "<sip:10.0.0.9;lr>", "<sip:10.0.0.8;lr>"));
    EXPECT_EQ(fields.contacturi, "sip:1001@10.0.0.31:5062;transport=udp");
    // The comma inside the quoted display name does not split From, and the tag stops at the next
    // semicolon, so other=2 is not part of it.
    EXPECT_EQ(fields.fromtag, "98765");
    EXPECT_EQ(fields.totag, "");
    // The media type is lowered and its parameters dropped: application/SDP; charset=x becomes
    // application/sdp.
    EXPECT_EQ(fields.contenttype, "application/sdp");
    // The value 5 in l: 5 limits the body to five bytes, so only v=0 CR LF of the trailing text is
    // kept.
    EXPECT_EQ(fields.body, "v=0\r\n");
}

TEST(ReadSipHeaders, ReadsAChallengeAndRetryAfterOfAResponse) {
    const SipHeaderFields fields = ReadSipHeaders(
        "SIP/2.0 401 Unauthorized\r\n"
        "Via: SIP/2.0/UDP 10.0.0.20:5070;branch=z9hG4bK-1;rport\r\n"
        "WWW-Authenticate: Digest realm=\"x\", nonce=\"n,1\", qop=\"auth,auth-int\", "
        "stale=TRUE, algorithm=MD5\r\n"
        "Retry-After: 120 (maintenance);duration=60\r\n"
        "To: <sip:2000@10.0.0.5>;tag=abc\r\n"
        "\r\n");
    EXPECT_EQ(fields.method, "");
    // An rport with no value leaves viarport at 0.
    EXPECT_EQ(fields.viarport, 0);
    // The commas inside the quoted nonce and qop do not split the digest parameters, and
    // stale=TRUE in capitals counts as true.
    EXPECT_EQ(fields.qop, "auth,auth-int");
    EXPECT_TRUE(fields.stale);
    EXPECT_EQ(fields.algorithm, "MD5");
    // Only the leading number of Retry-After is taken; the parenthesised comment and the duration
    // parameter are ignored.
    EXPECT_EQ(fields.retryafter, 120);
    EXPECT_EQ(fields.totag, "abc");
}

TEST(ReadSipHeaders, JunkLeavesEveryFieldAtItsStart) {
    // The last case has a first line that is neither a request nor a status line, a Via with no
    // value and a Via with no port.
    for (const std::string text : {"", "\r\n\r\n", "garbage", "X\r\nVia:\r\nVia: x\r\n\r\n"}) {
        const SipHeaderFields fields = ReadSipHeaders(text);
        EXPECT_EQ(fields.viaport, 0) << text;
        // Retry-After starts at -1, so its absence can be told apart from a Retry-After of 0.
        EXPECT_EQ(fields.retryafter, -1) << text;
        EXPECT_TRUE(fields.recordroutes.empty()) << text;
    }
}

TEST(HostOfUri, TakesHostAndPortOfAUri) {
    const struct {
        std::string uri;
        std::string host;
        int port;
    } cases[] = {
        {"sip:1001@10.0.0.5:5062;transport=udp", "10.0.0.5", 5062},
        {"sip:10.0.0.5;lr", "10.0.0.5", 0},
        {"sip:pbx.example.org", "pbx.example.org", 0},
        {"sips:a@b:5061?x=y", "b", 5061},
        {"nothing", "", 0},
    };
    // A URI without a port gives port 0. The user part before @, and anything after ;, ? or the
    // port, is left out of the host. Text with no sip: or sips: scheme yields an empty host.
    for (const auto& c : cases) {
        const SipUriHost host = HostOfUri(c.uri);
        EXPECT_EQ(host.host, c.host) << c.uri;
        EXPECT_EQ(host.port, c.port) << c.uri;
    }
}

TEST(IsLooseRoute, LooksForTheLrParameterOfTheUri) {
    EXPECT_TRUE(IsLooseRoute("<sip:10.0.0.5;lr>"));
    EXPECT_TRUE(IsLooseRoute("<sip:10.0.0.5;LR=on;ftag=1>"));
    // The lr parameter must sit inside the angle brackets; after the closing > it is a header
    // parameter and does not count.
    EXPECT_FALSE(IsLooseRoute("<sip:10.0.0.5>;lr"));
    // Matching is by parameter, not by substring, so a host containing lr is not loose routing.
    // The earlier LR=on case shows that the name matches in any case and may carry a value.
    EXPECT_FALSE(IsLooseRoute("<sip:lr.example.org>"));
}

}  // namespace
}  // namespace zentrana
