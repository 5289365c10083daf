/*
 * Checks the SIP text builders byte for byte against hand-written messages, all built from one
 * sample agent, one set of registration ids and one digest challenge. REGISTER tests cover the
 * plain request, the Authorization and Proxy-Authorization answers to a challenge, and answers
 * that carry qop=auth, nc and cnonce. Answer tests feed requests parsed by ParseSIPMessage to the
 * OK and 488 builders and check which received lines are copied, and in what order. A table of
 * cases checks that each builder tried returns nullopt rather than a text whose headers one value
 * could break. The rest pins DigestResponse to known values and checks the qop and algorithm
 * recognisers and the shapes of generated tags, branches and Call-IDs.
 */
#include "service/sip/siptexts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>
#include <string>

#include "service/sip/sdptexts.h"
#include "service/sip/sipdigest.h"
#include "service/sip/sipids.h"
#include "service/sip/sipmessage.h"
#include "tests/sip/sippeer.h"
#include "tests/sip/sipsamples.h"

namespace zentrana {
namespace {

// A copy of the shared sample, so that the cases below can derive altered agents from it by value.
const SipAgentAddress kAgent = test::kSampleAgent;

// CSeq 3 shows up as "CSeq: 3 REGISTER" in every expected REGISTER below, and the from tag, branch
// and Call-ID appear there verbatim.
const RegisterIds kIds = test::SampleRegisterIds(3);

// Computed apart from the code under test: MD5 over "2000:ccmsipline:s3cret", over
// "REGISTER:sip:10.0.0.5:5060", then over both in lower-case hex joined with the nonce.
constexpr const char* kKnownDigest = "123edd51d545df46b6cb2fd6e6296de1";

// The realm and nonce are the ones kKnownDigest was computed over. An empty opaque and proxy false
// give an Authorization header with no opaque parameter, as CredentialsFor401And407 expects.
const DigestChallenge kChallenge{
    .realm = "ccmsipline",
    .nonce = "4f5e6d7c",
    .opaque = "",
    .proxy = false,
};

// A bodiless INVITE fed to the answer builders. Its Via, From, Call-ID and CSeq lines reappear
// unchanged in the expected answers, and its untagged To gains the tag passed in.
constexpr const char* kInvite =
    "INVITE sip:2000@10.0.0.20:5070 SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK1a2b\r\n"
    "From: \"Front Desk\" <sip:1001@10.0.0.5>;tag=98765\r\n"
    "To: <sip:2000@10.0.0.20>\r\n"
    "Call-ID: 5f3e2a00-1dd1@10.0.0.5\r\n"
    "CSeq: 101 INVITE\r\n"
    "Content-Length: 0\r\n"
    "\r\n";

// The default answer for local address 10.0.0.20. Its ten lines add up to 190 bytes (5 + 32 + 11 +
// 20 + 7 + 29 + 22 + 35 + 17 + 12), which is the Content-Length expected in
// InviteAcceptedWithSdpAnswer.
constexpr const char* kSdp =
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

// The two REGISTERs differ only in the Allow line: passing true appends NOTIFY and REFER to the
// five methods.
TEST(RegisterTexts, FirstRegistrationAndRefresh) {
    // Lines shared by both expectations. Via carries rport and the branch from kIds, Contact
    // carries the agent's rinstance, and To comes before From here.
    const std::string head =
        "REGISTER sip:10.0.0.5:5060 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 10.0.0.20:5070;branch=z9hG4bK-0A0B0C0D;rport\r\n"
        "Max-Forwards: 70\r\n"
        "Contact: <sip:2000@10.0.0.20:5070;rinstance=A1B2C3D4>\r\n"
        "To: <sip:2000@10.0.0.5:5060>\r\n"
        "From: <sip:2000@10.0.0.5:5060>;tag=1F2E3D4C\r\n"
        "Call-ID: 5A6B7C8D-1111-2222-3333-4444555566\r\n"
        "CSeq: 3 REGISTER\r\n"
        "Expires: 3600\r\n";
    const std::string tail =
        "Supported: replaces\r\n"
        "User-Agent: Zentrana\r\n"
        "Content-Length: 0\r\n"
        "\r\n";
    EXPECT_EQ(BuildRegister(kAgent, kIds, false),
              head + "Allow: INVITE, ACK, CANCEL, OPTIONS, BYE\r\n" + tail);
    EXPECT_EQ(BuildRegister(kAgent, kIds, true),
              head + "Allow: INVITE, ACK, CANCEL, OPTIONS, BYE, NOTIFY, REFER\r\n" + tail);
}

TEST(RegisterTexts, CredentialsFor401And407) {
    // Unlike the plain REGISTER, the authorized one lists From before To and keeps the five-method
    // Allow line.
    const std::string head =
        "REGISTER sip:10.0.0.5:5060 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 10.0.0.20:5070;branch=z9hG4bK-0A0B0C0D;rport\r\n"
        "Max-Forwards: 70\r\n"
        "Contact: <sip:2000@10.0.0.20:5070;rinstance=A1B2C3D4>\r\n"
        "From: <sip:2000@10.0.0.5:5060>;tag=1F2E3D4C\r\n"
        "To: <sip:2000@10.0.0.5:5060>\r\n"
        "Call-ID: 5A6B7C8D-1111-2222-3333-4444555566\r\n"
        "CSeq: 3 REGISTER\r\n"
        "Expires: 3600\r\n"
        "Allow: INVITE, ACK, CANCEL, OPTIONS, BYE\r\n";
    const std::string tail =
        "Supported: replaces\r\n"
        "User-Agent: Zentrana\r\n"
        "Content-Length: 0\r\n"
        "\r\n";
    // Parameters common to both credential headers, in the order username, realm, nonce, uri,
    // response. The uri is the registrar URI that the digest also covers.
    const std::string parameters = std::string(
                                       "username=\"2000\",realm=\"ccmsipline\",nonce=\"4f5e6d7c\","
                                       "uri=\"sip:10.0.0.5:5060\",response=\"") +
                                   kKnownDigest + "\",";

    // A challenge with proxy false is answered in Authorization. Because opaque is empty, no
    // opaque parameter is written, so algorithm=MD5 follows the response directly.
    EXPECT_EQ(BuildAuthorizedRegister(kAgent, kIds, kChallenge, "s3cret"),
              head + "Authorization: Digest " + parameters + "algorithm=MD5\r\n" + tail);

    // Setting proxy switches the header to Proxy-Authorization, and a non-empty opaque is quoted
    // between the response and the algorithm.
    DigestChallenge proxy = kChallenge;
    proxy.proxy = true;
    proxy.opaque = "0paque";
    EXPECT_EQ(BuildAuthorizedRegister(kAgent, kIds, proxy, "s3cret"),
              head + "Proxy-Authorization: Digest " + parameters +
                  "opaque=\"0paque\",algorithm=MD5\r\n" + tail);
}

// A challenge that offers qop auth among others gets qop=auth, nc and cnonce, and a response
// over them; the digests were computed apart from the code under test.
TEST(RegisterTexts, CredentialsWithQopAuth) {
    DigestChallenge challenge = kChallenge;
    // Auth is found in a list among other values, in any case and after a space, and the answer
    // names it as qop=auth.
    challenge.qop = "auth-int, Auth";
    challenge.algorithm = "MD5";
    // The fifth argument supplies a fixed cnonce and a count, which makes the response
    // reproducible. HeaderValue pulls the Authorization value out of the text.
    const auto authorization = [&](unsigned count) {
        const std::optional<std::string> text =
            BuildAuthorizedRegister(kAgent, kIds, challenge, "s3cret", {"0a4f113b", count});
        EXPECT_TRUE(text);
        return test::HeaderValue(text.value_or(""), "Authorization");
    };
    const std::string head =
        "Digest username=\"2000\",realm=\"ccmsipline\",nonce=\"4f5e6d7c\","
        "uri=\"sip:10.0.0.5:5060\",response=\"";
    // Count 1 is written as nc=00000001, and qop, nc and cnonce come after the response and before
    // the algorithm.
    EXPECT_EQ(authorization(1), head +
                                    "4378a5d589d0f7a5179fa0495071e7a3\",qop=auth,nc=00000001,"
                                    "cnonce=\"0a4f113b\",algorithm=MD5");
    // Only the count changes, yet the response differs, because nc enters the hash.
    EXPECT_EQ(authorization(2), head +
                                    "1af72d436ca2737773bf07b876f52203\",qop=auth,nc=00000002,"
                                    "cnonce=\"0a4f113b\",algorithm=MD5");
}

// Only auth is answered with qop; a challenge offering auth-int alone is answered as before.
TEST(RegisterTexts, CredentialsWithoutQopAuthStayAsTheyWere) {
    DigestChallenge challenge = kChallenge;
    // When the challenge offers auth-int alone, the cnonce and count given are ignored, so the
    // text equals one built for a challenge without qop and without them.
    challenge.qop = "auth-int";
    EXPECT_EQ(BuildAuthorizedRegister(kAgent, kIds, challenge, "s3cret", {"0a4f113b", 3}),
              BuildAuthorizedRegister(kAgent, kIds, kChallenge, "s3cret"));
}

// Built without a nonce use, each answer gets a new random cnonce and nc 1.
TEST(RegisterTexts, EveryAnswerGetsItsOwnCnonce) {
    DigestChallenge challenge = kChallenge;
    challenge.qop = "auth";
    std::set<std::string> cnonces;
    // Four answers built without a nonce use must each start their count at 1, as the searched
    // text shows, and must carry four different cnonces between them.
    for (int i = 0; i < 4; ++i) {
        const std::optional<std::string> text =
            BuildAuthorizedRegister(kAgent, kIds, challenge, "s3cret");
        ASSERT_TRUE(text);
        const std::string value = test::HeaderValue(*text, "Authorization");
        EXPECT_NE(value.find(",qop=auth,nc=00000001,cnonce="), std::string::npos) << value;
        // ParameterValue returns the cnonce with its quotes, which accounts for the size checked
        // below.
        cnonces.insert(test::ParameterValue(value, "cnonce"));
    }
    EXPECT_EQ(cnonces.size(), 4u);
    for (const std::string& cnonce : cnonces) {
        // 16 hexadecimal digits in quotes.
        EXPECT_EQ(cnonce.size(), 18u) << cnonce;
    }
}

TEST(AnswerTexts, InviteAcceptedWithSdpAnswer) {
    // With only localip set, everything in kSdp besides the address comes from what BuildSdpAnswer
    // fills in itself.
    EXPECT_EQ(BuildSdpAnswer(SdpSession{.localip = "10.0.0.20"}), kSdp);
    // Without an SDP argument, BuildInviteOk carries the default answer and its 190-byte length.
    // Its Allow line lists REFER before NOTIFY, unlike the REGISTER's.
    EXPECT_EQ(BuildInviteOk(kAgent, ParseSIPMessage(kInvite), "77AA88BB"),
              std::string("SIP/2.0 200 OK\r\n"
                          "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK1a2b\r\n"
                          "To: <sip:2000@10.0.0.20>;tag=77AA88BB\r\n"
                          "From: \"Front Desk\" <sip:1001@10.0.0.5>;tag=98765\r\n"
                          "Call-ID: 5f3e2a00-1dd1@10.0.0.5\r\n"
                          "CSeq: 101 INVITE\r\n"
                          "Contact: <sip:2000@10.0.0.20:5070;rinstance=A1B2C3D4>\r\n"
                          "Allow: INVITE, ACK, CANCEL, OPTIONS, BYE, REFER, NOTIFY\r\n"
                          "Accept: application/sdp\r\n"
                          "Supported: replaces\r\n"
                          "Content-Type: application/sdp\r\n"
                          "User-Agent: Zentrana\r\n"
                          "Content-Length: 190\r\n"
                          "\r\n") +
                  kSdp);
}

// The OK carries whichever SDP the agent chose, and its length; an OK without one is refused.
TEST(AnswerTexts, InviteAcceptedWithAGivenSdp) {
    const TSIPResponse invite = ParseSIPMessage(kInvite);
    // Three lines of 5, 25 and 12 bytes give the Content-Length of 42 expected below.
    const std::string held = "v=0\r\nm=audio 42010 RTP/AVP 0\r\na=inactive\r\n";
    const std::optional<std::string> ok = BuildInviteOk(kAgent, invite, "77AA88BB", held);
    ASSERT_TRUE(ok);
    // Only the part from Content-Type on depends on the SDP, so the comparison starts there.
    EXPECT_EQ(ok->substr(ok->find("Content-Type: ")),
              "Content-Type: application/sdp\r\n"
              "User-Agent: Zentrana\r\n"
              "Content-Length: 42\r\n"
              "\r\n" +
                  held);
    // An empty SDP makes the builder return nullopt rather than an OK without a body.
    EXPECT_EQ(BuildInviteOk(kAgent, invite, "77AA88BB", ""), std::nullopt);
}

TEST(AnswerTexts, InviteRejected) {
    // The 488 has the same lines as the OK, in the same order, without Content-Type; it has
    // Content-Length 0 and no body.
    EXPECT_EQ(BuildInviteRejected(kAgent, ParseSIPMessage(kInvite), "77AA88BB"),
              "SIP/2.0 488 NOT ALLOWED\r\n"
              "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK1a2b\r\n"
              "To: <sip:2000@10.0.0.20>;tag=77AA88BB\r\n"
              "From: \"Front Desk\" <sip:1001@10.0.0.5>;tag=98765\r\n"
              "Call-ID: 5f3e2a00-1dd1@10.0.0.5\r\n"
              "CSeq: 101 INVITE\r\n"
              "Contact: <sip:2000@10.0.0.20:5070;rinstance=A1B2C3D4>\r\n"
              "Allow: INVITE, ACK, CANCEL, OPTIONS, BYE, REFER, NOTIFY\r\n"
              "Accept: application/sdp\r\n"
              "Supported: replaces\r\n"
              "User-Agent: Zentrana\r\n"
              "Content-Length: 0\r\n"
              "\r\n");
}

TEST(AnswerTexts, ByeNotifyAndOptions) {
    const TSIPResponse bye = ParseSIPMessage(
        "BYE sip:2000@10.0.0.20:5070 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bKbye\r\n"
        "From: <sip:1001@10.0.0.5>;tag=98765\r\n"
        "To: <sip:2000@10.0.0.20>;tag=77AA88BB\r\n"
        "Call-ID: 5f3e2a00-1dd1@10.0.0.5\r\n"
        "CSeq: 102 BYE\r\n"
        "\r\n");
    // BuildByeOk takes no agent, so the answer has no Contact, Allow or User-Agent line, and the
    // To tag already in the BYE is copied as received.
    EXPECT_EQ(BuildByeOk(bye),
              "SIP/2.0 200 OK\r\n"
              "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bKbye\r\n"
              "To: <sip:2000@10.0.0.20>;tag=77AA88BB\r\n"
              "From: <sip:1001@10.0.0.5>;tag=98765\r\n"
              "Call-ID: 5f3e2a00-1dd1@10.0.0.5\r\n"
              "CSeq: 102 BYE\r\n"
              "Content-Length: 0\r\n"
              "\r\n");

    const TSIPResponse notify = ParseSIPMessage(
        "NOTIFY sip:2000@10.0.0.20:5070 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bKntf\r\n"
        "From: <sip:2000@10.0.0.5>;tag=5511\r\n"
        "To: <sip:2000@10.0.0.20>\r\n"
        "Call-ID: aa11@10.0.0.5\r\n"
        "CSeq: 17 NOTIFY\r\n"
        "Event: message-summary\r\n"
        "\r\n");
    // The NOTIFY answer puts Contact right after Via, tags the untagged To with the given tag and
    // names the User-Agent, but it carries no Allow line.
    EXPECT_EQ(BuildNotifyOk(kAgent, notify, "1F2E3D4C"),
              "SIP/2.0 200 OK\r\n"
              "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bKntf\r\n"
              "Contact: <sip:2000@10.0.0.20:5070;rinstance=A1B2C3D4>\r\n"
              "To: <sip:2000@10.0.0.20>;tag=1F2E3D4C\r\n"
              "From: <sip:2000@10.0.0.5>;tag=5511\r\n"
              "Call-ID: aa11@10.0.0.5\r\n"
              "CSeq: 17 NOTIFY\r\n"
              "User-Agent: Zentrana\r\n"
              "Content-Length: 0\r\n"
              "\r\n");

    // The first Via is rebuilt from the SIP server, whatever address the request names.
    const TSIPResponse options = ParseSIPMessage(
        "OPTIONS sip:2000@10.0.0.20:5070 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 10.0.0.99:5061;branch=z9hG4bKopt;rport=5061\r\n"
        "From: <sip:10.0.0.5>;tag=abc\r\n"
        "To: <sip:2000@10.0.0.20>\r\n"
        "Call-ID: opt1@10.0.0.5\r\n"
        "CSeq: 200 OPTIONS\r\n"
        "\r\n");
    EXPECT_EQ(BuildOptionsOk(kAgent, options, "1F2E3D4C"),
              "SIP/2.0 200 OK\r\n"
              "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bKopt\r\n"
              "To: <sip:2000@10.0.0.20>;tag=1F2E3D4C\r\n"
              "From: <sip:10.0.0.5>;tag=abc\r\n"
              "Call-ID: opt1@10.0.0.5\r\n"
              "CSeq: 200 OPTIONS\r\n"
              "Allow: INVITE, ACK, CANCEL, OPTIONS, BYE, REFER, NOTIFY\r\n"
              "Content-Length: 0\r\n"
              "\r\n");
}

// A request that passed a proxy is answered along every hop back.
TEST(AnswerTexts, CarryEveryViaLineInOrder) {
    // Three hops, the last with a lower-case header name. All three must come back unchanged and
    // in order.
    const std::string vias =
        "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bKtop\r\n"
        "Via: SIP/2.0/UDP 10.0.0.6:5060;branch=z9hG4bKmid;received=10.0.0.6\r\n"
        "via: SIP/2.0/UDP 10.0.0.7:5060;branch=z9hG4bKlow\r\n";
    const std::string lines =
        "To: <sip:2000@10.0.0.20>\r\n"
        "From: <sip:1001@10.0.0.5>;tag=98765\r\n"
        "Call-ID: via3@10.0.0.5\r\n";
    const TSIPResponse invite = ParseSIPMessage("INVITE sip:2000@10.0.0.20:5070 SIP/2.0\r\n" +
                                                vias + lines + "CSeq: 4 INVITE\r\n\r\n");
    const std::optional<std::string> rejected = BuildInviteRejected(kAgent, invite, "77AA88BB");
    ASSERT_TRUE(rejected);
    // 25 is the length of "SIP/2.0 488 NOT ALLOWED\r\n", so the prefix compared is the status line
    // plus the three Via lines.
    EXPECT_EQ(rejected->substr(0, 25 + vias.size()), "SIP/2.0 488 NOT ALLOWED\r\n" + vias);

    const TSIPResponse options = ParseSIPMessage("OPTIONS sip:2000@10.0.0.20:5070 SIP/2.0\r\n" +
                                                 vias + lines + "CSeq: 9 OPTIONS\r\n\r\n");
    const std::optional<std::string> ok = BuildOptionsOk(kAgent, options, "1F2E3D4C");
    ASSERT_TRUE(ok);
    // Everything before To must be the status line and the three received Via lines, with the
    // lower-case name and the received parameter intact.
    EXPECT_EQ(ok->substr(0, ok->find("To: ")),
              "SIP/2.0 200 OK\r\n"
              "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bKtop\r\n"
              "Via: SIP/2.0/UDP 10.0.0.6:5060;branch=z9hG4bKmid;received=10.0.0.6\r\n"
              "via: SIP/2.0/UDP 10.0.0.7:5060;branch=z9hG4bKlow\r\n");
}

// A request within a dialog already names the To tag; the answer keeps it alone.
TEST(AnswerTexts, ToTagOfADialogIsKept) {
    const TSIPResponse reinvite = ParseSIPMessage(
        "INVITE sip:2000@10.0.0.20:5070 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bKre\r\n"
        "From: <sip:1001@10.0.0.5>;tag=98765\r\n"
        "To: <sip:2000@10.0.0.20>;tag=77AA88BB\r\n"
        "Call-ID: re@10.0.0.5\r\n"
        "CSeq: 103 INVITE\r\n"
        "\r\n");
    // The new tag offered to the builder must appear nowhere, because the To already has one.
    const std::optional<std::string> ok = BuildInviteOk(kAgent, reinvite, "NEWTAG00");
    ASSERT_TRUE(ok);
    EXPECT_NE(ok->find("\r\nTo: <sip:2000@10.0.0.20>;tag=77AA88BB\r\n"), std::string::npos);
    EXPECT_EQ(ok->find("NEWTAG00"), std::string::npos);
}

// A value with a line break would add a header of its own; a missing received line would end
// the headers early. The builders refuse both.
TEST(MessageTexts, RefuseValuesThatBreakTheHeaders) {
    const TSIPResponse invite = ParseSIPMessage(kInvite);
    // Each helper copies the sample and applies one change, so every case differs from a valid
    // input in one value only.
    const auto withAgent = [](auto change) {
        SipAgentAddress agent = kAgent;
        change(agent);
        return agent;
    };
    const auto withRequest = [&](auto change) {
        TSIPResponse request = invite;
        change(request);
        return request;
    };
    const struct {
        const char* what;
        // std::function lets lambdas of different types share one array.
        std::function<std::optional<std::string>()> build;
    } cases[] = {
        {"extension",
         [&] {
             // Here the value carries a whole extra header line after its CR LF.
             return BuildRegister(withAgent([](auto& a) { a.extension = "2000\r\nX: y"; }), kIds,
                                  false);
         }},
        {"server",
         [&] {
             return BuildRegister(withAgent([](auto& a) { a.server = "10.0.0.5\n"; }), kIds, true);
         }},
        {"rinstance",
         [&] {
             return BuildInviteRejected(withAgent([](auto& a) { a.rinstance = "A\r"; }), invite,
                                        "77AA88BB");
         }},
        {"local address in the SDP",
         [&] {
             return BuildInviteOk(withAgent([](auto& a) { a.localip = "10.0.0.20\r\n"; }), invite,
                                  "77AA88BB");
         }},
        {"call id",
         [&] {
             RegisterIds ids = kIds;
             ids.callid += "\n";
             return BuildRegister(kAgent, ids, false);
         }},
        {"nonce",
         [&] {
             DigestChallenge challenge = kChallenge;
             challenge.nonce = "ab\r\ncd";
             return BuildAuthorizedRegister(kAgent, kIds, challenge, "s3cret");
         }},
        {"opaque",
         [&] {
             DigestChallenge challenge = kChallenge;
             challenge.opaque = "\n";
             return BuildAuthorizedRegister(kAgent, kIds, challenge, "s3cret");
         }},
        {"to tag", [&] { return BuildInviteOk(kAgent, invite, "77AA\r\n"); }},
        {"from tag of a NOTIFY answer", [&] { return BuildNotifyOk(kAgent, invite, "\n"); }},
        {"received branch",
         [&] {
             // The branch is set directly on the parsed request, so this input never goes through
             // the parser.
             return BuildOptionsOk(kAgent, withRequest([](auto& r) { r.branch = "z9\nX"; }),
                                   "1F2E3D4C");
         }},
        {"received To line with a bare LF",
         [&] {
             // A bare LF inside the To value gets through ParseSIPMessage, and the builder must
             // catch it.
             return BuildByeOk(
                 ParseSIPMessage("BYE sip:2000@10.0.0.20 SIP/2.0\r\n"
                                 "Via: SIP/2.0/UDP 10.0.0.5\r\n"
                                 "To: <sip:2000@10.0.0.20>\nX-Evil: 1\r\n"
                                 "From: <sip:1>;tag=1\r\n"
                                 "Call-ID: c\r\n"
                                 "CSeq: 1 BYE\r\n\r\n"));
         }},
        {"missing Via line",
         [&] {
             // Both the list of Via lines and the single Via line are cleared, which leaves no Via
             // of any kind to copy.
             return BuildByeOk(withRequest([](auto& r) {
                 r.vialines.clear();
                 r.vialine.clear();
             }));
         }},
        {"missing Call-ID line",
         [&] { return BuildByeOk(withRequest([](auto& r) { r.callidline.clear(); })); }},
    };
    // Every case must yield nullopt, and the what text names the case that fails.
    for (const auto& c : cases) {
        EXPECT_EQ(c.build(), std::nullopt) << c.what;
    }
}

TEST(DigestResponse, KnownValueAndEveryInputCounts) {
    // The server and port reach the digest only through the URI that RegistrarUri builds from the
    // altered agent.
    const auto digest = [](const std::string& user, const std::string& realm,
                           const std::string& password, const std::string& nonce,
                           const std::string& server, int port) {
        SipAgentAddress agent = kAgent;
        agent.server = server;
        agent.serverport = port;
        return DigestResponse(user, realm, password, nonce, "REGISTER", RegistrarUri(agent));
    };
    // These are the inputs kKnownDigest was computed from.
    const std::string known = digest("2000", "ccmsipline", "s3cret", "4f5e6d7c", "10.0.0.5", 5060);
    EXPECT_EQ(known, kKnownDigest);

    // Six results, each with one input changed from the known set by a single character or digit.
    const std::string changed[] = {
        digest("2001", "ccmsipline", "s3cret", "4f5e6d7c", "10.0.0.5", 5060),
        digest("2000", "ccmsiplinf", "s3cret", "4f5e6d7c", "10.0.0.5", 5060),
        digest("2000", "ccmsipline", "s3creT", "4f5e6d7c", "10.0.0.5", 5060),
        digest("2000", "ccmsipline", "s3cret", "4f5e6d7d", "10.0.0.5", 5060),
        digest("2000", "ccmsipline", "s3cret", "4f5e6d7c", "10.0.0.6", 5060),
        digest("2000", "ccmsipline", "s3cret", "4f5e6d7c", "10.0.0.5", 5061),
    };
    // Seven distinct 32-character values, the known one plus the six changed ones, show that every
    // input changes the response.
    std::set<std::string> distinct{known};
    for (const std::string& value : changed) {
        EXPECT_EQ(value.size(), 32u);
        distinct.insert(value);
    }
    EXPECT_EQ(distinct.size(), 7u);
}

// RFC 2617 section 3.5.
TEST(DigestResponse, QopAuthKnownValue) {
    // When nc and cnonce are passed, the response is computed over them and qop auth as well.
    EXPECT_EQ(DigestResponse("Mufasa", "testrealm@host.com", "Circle Of Life",
                             "dcd98b7102dd2f0e8b11d0f600bfb0c093", "GET", "/dir/index.html",
                             {.nc = "00000001", .cnonce = "0a4f113b"}),
              "6629fae49393a05397450978507c4ef1");
}

TEST(DigestResponse, NonceCountIsEightLowerCaseHexDigits) {
    // The count is written in lower-case hex and padded to eight digits, so 26 becomes 0000001a.
    EXPECT_EQ(NonceCountText(1), "00000001");
    EXPECT_EQ(NonceCountText(26), "0000001a");
    // The largest unsigned 32-bit count still fits in eight digits.
    EXPECT_EQ(NonceCountText(0xFFFFFFFFu), "ffffffff");
}

// A qop value is a comma-separated list whose entries are matched whole, in any case and with
// spaces around them. "authx" does not count, and neither does an empty entry.
TEST(DigestChallengeValues, QopAuthAndMd5AreRecognised) {
    const struct {
        const char* qop;
        bool auth;
    } qops[] = {
        {"auth", true}, {"auth,auth-int", true}, {"auth-int, AUTH ", true}, {"auth-int", false},
        {"", false},    {"authx", false},        {" , auth-int", false},
    };
    for (const auto& c : qops) {
        EXPECT_EQ(OffersQopAuth(c.qop), c.auth) << '"' << c.qop << '"';
    }
    // An empty algorithm counts as MD5, and case and surrounding spaces are ignored.
    for (const char* md5 : {"", "MD5", "md5", " MD5 "}) {
        EXPECT_TRUE(IsMd5Algorithm(md5)) << md5;
    }
    // MD5-sess and the SHA variants are not MD5, including the one that starts with MD5.
    for (const char* other : {"MD5-sess", "SHA-256", "SHA-512-256"}) {
        EXPECT_FALSE(IsMd5Algorithm(other)) << other;
    }
}

// True when every character is a hex digit and none is lower case. An empty text passes.
bool IsUpperHex(const std::string& text) {
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) ||
            std::islower(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

TEST(SipIds, ShapesOfTagBranchAndCallId) {
    std::set<std::string> tags;
    std::set<std::string> callids;
    // Eight rounds. The sets checked below must end with eight entries, so no tag or Call-ID
    // repeats within them.
    for (int i = 0; i < 8; ++i) {
        const std::string tag = NewTag();
        EXPECT_EQ(tag.size(), 8u);
        EXPECT_TRUE(IsUpperHex(tag)) << tag;
        tags.insert(tag);

        const std::string branch = NewBranch();
        // A branch is this fixed eight-character prefix plus eight upper-case hex digits.
        EXPECT_EQ(branch.substr(0, 8), "z9hG4bK-");
        EXPECT_EQ(branch.size(), 16u);
        EXPECT_TRUE(IsUpperHex(branch.substr(8))) << branch;

        // "8-4-4-4-12" hex groups of a GUID, cut before its last two digits.
        const std::string callid = NewCallID();
        // 8 + 4 + 4 + 4 + 10 digits plus four hyphens make 34 characters.
        ASSERT_EQ(callid.size(), 34u);
        for (const std::size_t hyphen : {8u, 13u, 18u, 23u}) {
            EXPECT_EQ(callid[hyphen], '-') << callid;
        }
        // The five groups are joined without hyphens, and the last group is the ten digits from
        // position 24 on.
        EXPECT_TRUE(IsUpperHex(callid.substr(0, 8) + callid.substr(9, 4) + callid.substr(14, 4) +
                               callid.substr(19, 4) + callid.substr(24)))
            << callid;
        callids.insert(callid);
    }
    EXPECT_EQ(tags.size(), 8u);
    EXPECT_EQ(callids.size(), 8u);
}

}  // namespace
}  // namespace zentrana
