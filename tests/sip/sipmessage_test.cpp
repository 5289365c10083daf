/*
 * Exercises ParseSIPMessage and CommandOf on hand-built SIP datagrams. Message joins header lines
 * with CR LF and appends the body after an empty line; CucmInvite wraps a given SDP offer in a
 * call-manager INVITE. Each test then compares fields of the returned TSIPResponse with expected
 * values. The cases cover request and response first lines, Via, tags, Contact, expires, digest
 * values, the audio port of an offer, and rport logging read back through the LoggedTest fixture.
 * They also cover junk, truncated, oversized and NUL-bearing input, which must leave fields at
 * their start values without a crash.
 */
#include "service/sip/sipmessage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/audio/logfixture.h"
#include "tests/sip/sipsamples.h"

namespace zentrana {
namespace {

using ::testing::ElementsAre;

// Header lines, each ending CR LF, the empty line, then the body.
std::string Message(std::initializer_list<std::string_view> headers, std::string_view body = {}) {
    std::string text;
    for (const std::string_view line : headers) {
        text += line;
        text += "\r\n";
    }
    // This extra CR LF ends the header section, so the body always follows an empty line, even
    // when headers is empty.
    return text + "\r\n" + std::string(body);
}

std::string Lines(std::initializer_list<std::string_view> lines) {
    return zentrana::test::SipLines(lines);
}

const std::string kOffer = Lines({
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

// An INVITE as the call manager sends it to an extension of ours.
std::string CucmInvite(std::string_view offer) {
    // Content-Length is the exact size of offer, so the whole body is counted; an empty offer
    // gives Content-Length: 0.
    const std::string length = "Content-Length: " + std::to_string(offer.size());
    return Message(
        {
            "INVITE sip:2000@10.0.0.20:5070 SIP/2.0",
            "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK1a2b3c4d5e",
            "From: \"Front Desk\" <sip:1001@10.0.0.5>;tag=98765~abcd-1234",
            "To: <sip:2000@10.0.0.20>",
            "Date: Sun, 13 Dec 2026 20:00:00 GMT",
            "Call-ID: 5f3e2a00-1dd11b2c-3e4f-505000a@10.0.0.5",
            "Supported: timer,resource-priority,replaces",
            "User-Agent: Cisco-CUCM12.5",
            "Allow: INVITE, OPTIONS, INFO, BYE, CANCEL, ACK, PRACK, UPDATE, REFER, NOTIFY",
            "CSeq: 101 INVITE",
            "Session-Expires:  1800",
            "Record-Route: <sip:10.0.0.5;lr>, <sip:10.0.0.6;lr>",
            "Contact: <sip:1001@10.0.0.5:5060;transport=udp>;+u.sip!devicename=\"SEP0011\"",
            "Max-Forwards: 70",
            "Content-Type: application/sdp",
            length,
        },
        offer);
}

TEST(ParseSIPMessage, ReadsEveryFieldOfAnInviteFromTheCallManager) {
    const TSIPResponse invite = ParseSIPMessage(CucmInvite(kOffer));

    EXPECT_EQ(invite.statuscode, 0);
    EXPECT_EQ(invite.cseq, 101);
    EXPECT_EQ(invite.command, "INVITE");
    // User-Agent is stored in capitals.
    EXPECT_EQ(invite.useragent, "CISCO-CUCM12.5");
    EXPECT_EQ(invite.branch, "z9hG4bK1a2b3c4d5e");
    EXPECT_EQ(invite.fromtag, "98765~abcd-1234");
    // For a request, sourcetag holds the same value as the From tag.
    EXPECT_EQ(invite.sourcetag, "98765~abcd-1234");
    EXPECT_EQ(invite.totag, "");
    EXPECT_EQ(invite.fromline, "From: \"Front Desk\" <sip:1001@10.0.0.5>;tag=98765~abcd-1234");
    EXPECT_EQ(invite.toline, "To: <sip:2000@10.0.0.20>");
    EXPECT_EQ(invite.cseqline, "CSeq: 101 INVITE");
    EXPECT_EQ(invite.callidline, "Call-ID: 5f3e2a00-1dd11b2c-3e4f-505000a@10.0.0.5");
    EXPECT_EQ(invite.callid, "5f3e2a00-1dd11b2c-3e4f-505000a@10.0.0.5");
    // Only the first entry of the comma-separated Record-Route is kept.
    EXPECT_EQ(invite.recordroute, "<sip:10.0.0.5;lr>");
    EXPECT_EQ(invite.contactline,
              "Contact: <sip:1001@10.0.0.5:5060;transport=udp>;+u.sip!devicename=\"SEP0011\"");
    // contact is the URI inside the angle brackets, cut at its first semicolon. contacthost and
    // contactport come from its host:port after the @.
    EXPECT_EQ(invite.contact, "sip:1001@10.0.0.5:5060");
    EXPECT_EQ(invite.contacthost, "10.0.0.5");
    EXPECT_EQ(invite.contactport, 5060);
    EXPECT_EQ(invite.vialine, "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK1a2b3c4d5e");
    EXPECT_THAT(invite.vialines, ElementsAre(invite.vialine));
    // No rport parameter on the Via leaves rport at -1.
    EXPECT_EQ(invite.rport, -1);
    // ztserver is the address on the SDP c= line, not the sender of the INVITE.
    EXPECT_EQ(invite.ztserver, "10.0.0.31");
    EXPECT_EQ(invite.contentlength, static_cast<int>(kOffer.size()));
    EXPECT_EQ(invite.rtpport, 24580);
    EXPECT_EQ(invite.rtpportcnt, 1);
    // The Contact carries no expires parameter, so expires stays 0.
    EXPECT_EQ(invite.expires, 0);
    EXPECT_EQ(invite.nonce, "");
}

TEST(ParseSIPMessage, StatusCSeqAndMethodOfRequestsAndResponses) {
    const struct {
        std::string firstLine;
        std::string cseqLine;
        int status;
        int cseq;
        TCommand command;
    } cases[] = {
        {"SIP/2.0 401 Unauthorized", "CSeq: 2 REGISTER", 401, 2, TCommand::cRegister},
        {"INVITE sip:2000@10.0.0.20:5070 SIP/2.0", "CSeq: 101 INVITE", 0, 101, TCommand::cInvite},
        {"CANCEL sip:2000@10.0.0.20:5070 SIP/2.0", "CSeq: 101 CANCEL", 0, 101, TCommand::cNone},
        {"SIP/2.0 200 OK", "CSeq: 7 bye", 200, 7, TCommand::cBye},
        {"ACK sip:2000@10.0.0.20 SIP/2.0", "CSeq: 101 ACK", 0, 101, TCommand::cAck},
        {"SIP/2.0 4O7 Typo", "CSeq: x NOTIFY", 0, 0, TCommand::cNotify},
        // Without a CSeq line there is no method.
        {"OPTIONS sip:2000@10.0.0.20 SIP/2.0", "Max-Forwards: 70", 0, 0, TCommand::cNone},
    };
    // statuscode is set only for a SIP/2.0 line with a numeric code; 4O7, with a letter O, gives
    // 0. cseq and the method always come from the CSeq line, so CANCEL maps to cNone and a
    // lowercase bye to cBye. A non-numeric CSeq number gives 0, but the method after it is still
    // read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstLine + " / " + c.cseqLine);
        const TSIPResponse parsed = ParseSIPMessage(
            Message({c.firstLine, "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bKx", c.cseqLine}));
        EXPECT_EQ(parsed.statuscode, c.status);
        EXPECT_EQ(parsed.cseq, c.cseq);
        EXPECT_EQ(CommandOf(parsed.command), c.command);
    }
}

TEST(CommandOf, MapsTheKnownMethodsWithoutRegardToCase) {
    // The seven methods listed map to their commands in any case. CANCEL, INFO, REFER, the empty
    // string and a method with a trailing blank give cNone.
    const std::pair<std::string_view, TCommand> cases[] = {
        {"ack", TCommand::cAck},
        {"Register", TCommand::cRegister},
        {"SUBSCRIBE", TCommand::cSubscribe},
        {"invite", TCommand::cInvite},
        {"BYE", TCommand::cBye},
        {"options", TCommand::cOptions},
        {"Notify", TCommand::cNotify},
        {"CANCEL", TCommand::cNone},
        {"INFO", TCommand::cNone},
        {"REFER", TCommand::cNone},
        {"INVITE ", TCommand::cNone},
        {"", TCommand::cNone},
    };
    for (const auto& [method, command] : cases) {
        EXPECT_EQ(CommandOf(method), command) << method;
    }
}

TEST(ParseSIPMessage, BranchLastOnViaStopsAtTheEndOfItsLine) {
    const TSIPResponse parsed = ParseSIPMessage(Message({
        "BYE sip:2000@10.0.0.20:5070 SIP/2.0",
        "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK77aa",
        "From: <sip:1001@10.0.0.5>;tag=abc;x=1",
        "To: <sip:2000@10.0.0.20>;tag=DEF0",
    }));
    // branch is the last parameter on the Via, so its value ends at the CR LF rather than running
    // into the From line.
    EXPECT_EQ(parsed.branch, "z9hG4bK77aa");
    // A tag runs to the end of its line, parameters after it included.
    EXPECT_EQ(parsed.fromtag, "abc;x=1");
    EXPECT_EQ(parsed.totag, "DEF0");
}

TEST(ParseSIPMessage, DigestChallengeOfA401) {
    const TSIPResponse parsed = ParseSIPMessage(Message({
        "SIP/2.0 401 Unauthorized",
        "Via: SIP/2.0/UDP 10.0.0.20:5070;branch=z9hG4bK-0A0B0C0D;rport=5070",
        "WWW-Authenticate: Digest realm=\"ccmsipline\", nonce=\"4f5e6d7c\", "
        "opaque=\"op1\", algorithm=MD5",
        "CSeq: 1 REGISTER",
    }));
    // Quoted digest values are returned without their quotes.
    EXPECT_EQ(parsed.realm, "ccmsipline");
    EXPECT_EQ(parsed.nonce, "4f5e6d7c");
    EXPECT_EQ(parsed.opaque, "op1");
    // The Via of a response is not read.
    EXPECT_EQ(parsed.rport, -1);
    EXPECT_EQ(parsed.vialine, "");
    EXPECT_TRUE(parsed.vialines.empty());
}

TEST(ParseSIPMessage, ContactHostAndPortOnlyWithUserAndPort) {
    const struct {
        std::string line;
        std::string contact;
        std::string host;
        int port;
    } cases[] = {
        {"Contact: <sip:2000@10.0.0.1:5060;transport=udp>", "sip:2000@10.0.0.1:5060", "10.0.0.1",
         5060},
        {"Contact: <sip:2000@10.0.0.1:5062>;expires=60", "sip:2000@10.0.0.1:5062", "10.0.0.1",
         5062},
        {"Contact: <sip:10.0.0.1>", "sip:10.0.0.1", "", 0},
        {"Contact: <sip:10.0.0.1:5060>", "sip:10.0.0.1:5060", "", 0},
        {"Contact: <sip:2000@10.0.0.1>", "sip:2000@10.0.0.1", "", 0},
        {"Contact: <sip:2000@pbx:http>", "sip:2000@pbx:http", "pbx", 0},
        {"Contact: sip:2000@10.0.0.1:5060", "", "", 0},
        {"Contact: <sip:2000@10.0.0.1:5060", "", "", 0},
    };
    // contacthost and contactport are filled only when the URI has both a user@ part and a :port.
    // A non-numeric port still yields the host, with port 0. Without angle brackets, or without
    // the closing >, contact stays empty, though contactline keeps the whole line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const TSIPResponse parsed =
            ParseSIPMessage(Message({"SIP/2.0 200 OK", c.line, "CSeq: 1 REGISTER"}));
        EXPECT_EQ(parsed.contactline, c.line);
        EXPECT_EQ(parsed.contact, c.contact);
        EXPECT_EQ(parsed.contacthost, c.host);
        EXPECT_EQ(parsed.contactport, c.port);
    }
}

TEST(ParseSIPMessage, ExpiresParameterMustEndItsLine) {
    const struct {
        std::string contact;
        int expires;
    } cases[] = {
        {"Contact: <sip:2000@10.0.0.20:5070;rinstance=A1>;expires=3600", 3600},
        {"Contact: <sip:2000@10.0.0.20:5070;rinstance=A1>;expires=3600;x-cisco=1", 300},
        {"Contact: <sip:2000@10.0.0.20:5070;rinstance=A1>;EXPIRES=abc", 300},
        // The Expires header is not the parameter.
        {"Expires: 3600", 0},
    };
    // The expires parameter is matched in any case. A numeric value at the end of the line is
    // taken as is; a following parameter or a non-numeric value gives 300; no expires parameter at
    // all leaves 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contact);
        EXPECT_EQ(
            ParseSIPMessage(Message({"SIP/2.0 200 OK", c.contact, "CSeq: 1 REGISTER"})).expires,
            c.expires);
    }
}

TEST(ParseSIPMessage, AudioPortAndCountOfAnOffer) {
    const struct {
        std::string media;
        int port;
        int count;
    } cases[] = {
        {"m=audio 24580 RTP/AVP 0", 24580, 1},
        {"m=audio 24580/2 RTP/AVP 0", 24580, 2},
        {"m=audio 24580/x RTP/AVP 0", 24580, 1},
        // A port that is not a number is a message that cannot be read.
        {"m=audio abc/2 RTP/AVP 0", -1, -1},
        {"m=audio abc RTP/AVP 0", -1, -1},
        {"m=audio 24580", -1, -1},
    };
    // rtpport is the number after m=audio. A /count suffix sets rtpportcnt, which is 1 when the
    // suffix is missing or not numeric, as with 24580/x. A media line that ends right after the
    // port also sets both to -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.media);
        const TSIPResponse parsed =
            ParseSIPMessage(CucmInvite(Lines({"v=0", "c=IN IP4 10.0.0.31", c.media})));
        EXPECT_EQ(parsed.rtpport, c.port);
        EXPECT_EQ(parsed.rtpportcnt, c.count);
    }
}

TEST(ParseSIPMessage, AudioPortOnlyInABodyOfAnInviteOrAck) {
    const std::string media = Lines({"m=audio 24580 RTP/AVP 0"});
    const struct {
        std::string message;
        std::string what;
    } cases[] = {
        {CucmInvite(""), "an INVITE without a body"},
        {Message({"BYE sip:2000@10.0.0.20 SIP/2.0", "CSeq: 102 BYE", "Content-Length: 25"}, media),
         "a BYE with a body"},
        {Message({"INVITE sip:2000@10.0.0.20 SIP/2.0", "CSeq: 1 INVITE"}, media),
         "an INVITE without Content-Length"},
    };
    // The audio port is read only from the body of an INVITE or ACK that has a Content-Length.
    // Each case lacks one of these and must keep rtpport and rtpportcnt at -1.
    for (const auto& c : cases) {
        const TSIPResponse parsed = ParseSIPMessage(c.message);
        EXPECT_EQ(parsed.rtpport, -1) << c.what;
        EXPECT_EQ(parsed.rtpportcnt, -1) << c.what;
    }
    // The same body under an ACK with a Content-Length is read.
    const TSIPResponse ack = ParseSIPMessage(
        Message({"ACK sip:2000@10.0.0.20 SIP/2.0", "CSeq: 101 ACK", "Content-Length: 25"}, media));
    EXPECT_EQ(ack.rtpport, 24580);
}

// Some peers (sipp among them) pad the number; blanks around a value are no part of it.
TEST(ParseSIPMessage, NumbersMayHaveBlanksAroundThem) {
    const std::string media = Lines({"m=audio 24580 RTP/AVP 0"});
    // Blanks before and after 25 are trimmed, so contentlength is 25 and the media line in the
    // body is still found.
    const TSIPResponse padded = ParseSIPMessage(Message(
        {"INVITE sip:2000@10.0.0.20 SIP/2.0", "CSeq: 7 INVITE", "Content-Length:    25 "}, media));
    EXPECT_EQ(padded.contentlength, 25);
    EXPECT_EQ(padded.rtpport, 24580);
    // A blank inside the number makes it unreadable, so contentlength stays at 0.
    EXPECT_EQ(ParseSIPMessage(Message({"SIP/2.0 200 OK", "Content-Length: 2 5"})).contentlength, 0);
}

TEST(ParseSIPMessage, EveryViaLineOfARequestInOrder) {
    // Via is recognised in any case and with a blank before the colon, but Viagra is a different
    // header. The Via inside the body is not collected.
    const TSIPResponse parsed = ParseSIPMessage(Message(
        {
            "NOTIFY sip:2000@10.0.0.20:5070 SIP/2.0",
            "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK-first",
            "From: <sip:2000@10.0.0.5>;tag=1",
            "via: SIP/2.0/UDP 10.0.0.6:5060;branch=z9hG4bK-second",
            "VIA : SIP/2.0/TCP 10.0.0.7:5060;branch=z9hG4bK-third, SIP/2.0/UDP 10.0.0.8",
            "Viagra: no",
            "CSeq: 5 NOTIFY",
            "Content-Length: 31",
        },
        "Via: SIP/2.0/UDP 192.0.2.1:5060\r\n"));
    // vialine holds only the first Via. vialines keeps each whole Via line in message order,
    // including a line that carries two comma-joined values.
    EXPECT_EQ(parsed.vialine, "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK-first");
    EXPECT_THAT(parsed.vialines,
                ElementsAre("Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK-first",
                            "via: SIP/2.0/UDP 10.0.0.6:5060;branch=z9hG4bK-second",
                            "VIA : SIP/2.0/TCP 10.0.0.7:5060;branch=z9hG4bK-third, SIP/2.0/UDP "
                            "10.0.0.8"));
    EXPECT_EQ(parsed.branch, "z9hG4bK-first");
}

// Derived from LoggedTest so the test can read back the lines the parser logged.
class ParseRport : public test::LoggedTest {};

TEST_F(ParseRport, OnlyARequestsViaValueIsReadAndLogged) {
    const struct {
        std::string firstLine;
        std::string via;
        int rport;
        std::vector<std::string> log;
    } cases[] = {
        {"OPTIONS sip:2000@10.0.0.20 SIP/2.0",
         "Via: SIP/2.0/UDP 10.0.0.5;rport=5062;branch=z9",
         5062,
         {"rport specified: 5062"}},
        {"OPTIONS sip:2000@10.0.0.20 SIP/2.0",
         "Via: SIP/2.0/UDP 10.0.0.5;branch=z9;RPORT=5064",
         5064,
         {"rport specified: 5064"}},
        {"OPTIONS sip:2000@10.0.0.20 SIP/2.0", "Via: SIP/2.0/UDP 10.0.0.5;rport;branch=z9", -1, {}},
        {"OPTIONS sip:2000@10.0.0.20 SIP/2.0",
         "Via: SIP/2.0/UDP 10.0.0.5;rport=;branch=z9",
         -1,
         {"SIPUDPThread: Unable to parse rport"}},
        {"SIP/2.0 200 OK", "Via: SIP/2.0/UDP 10.0.0.5;rport=5062;branch=z9", -1, {}},
    };
    // rport is read from a request's Via, with the parameter name in any case. A bare rport gives
    // -1 with no log line; an empty value logs a parse failure; the Via of a response is not read
    // at all.
    std::vector<std::string> expectedLog;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.via);
        EXPECT_EQ(ParseSIPMessage(Message({c.firstLine, c.via, "CSeq: 1 OPTIONS"})).rport, c.rport);
        expectedLog.insert(expectedLog.end(), c.log.begin(), c.log.end());
    }
    std::vector<std::string> log;
    // Only rport lines are compared, in order across all cases, so any other log output of the
    // parser does not matter.
    for (const std::string& line : LogLines()) {
        if (line.rfind("rport specified: ", 0) == 0 ||
            line == "SIPUDPThread: Unable to parse rport") {
            log.push_back(line);
        }
    }
    EXPECT_EQ(log, expectedLog);
}

// Every field of a message that carries none of the headers the parser looks for.
void ExpectStartValues(const TSIPResponse& parsed) {
    // A default-built TSIPResponse supplies the start values of cseq, contactport and
    // contentlength; the other fields are pinned to literal values.
    const TSIPResponse start;
    EXPECT_EQ(parsed.statuscode, 0);
    EXPECT_EQ(parsed.cseq, start.cseq);
    EXPECT_EQ(parsed.contactport, start.contactport);
    EXPECT_EQ(parsed.contentlength, start.contentlength);
    EXPECT_EQ(parsed.rtpport, -1);
    EXPECT_EQ(parsed.rtpportcnt, -1);
    EXPECT_EQ(parsed.expires, 0);
    EXPECT_EQ(parsed.rport, -1);
    for (const std::string* text :
         {&parsed.command,     &parsed.useragent,   &parsed.nonce,       &parsed.branch,
          &parsed.totag,       &parsed.fromtag,     &parsed.contactline, &parsed.contact,
          &parsed.contacthost, &parsed.recordroute, &parsed.fromline,    &parsed.toline,
          &parsed.cseqline,    &parsed.callidline,  &parsed.callid,      &parsed.sourcetag,
          &parsed.vialine,     &parsed.realm,       &parsed.opaque,      &parsed.ztserver}) {
        EXPECT_EQ(*text, "");
    }
    EXPECT_TRUE(parsed.vialines.empty());
}

TEST(ParseSIPMessage, JunkWithoutHeadersLeavesTheStartValues) {
    std::string binary;
    std::uint32_t state = 12345;
    for (int i = 0; i < 4096; ++i) {
        // A linear congruential step from a fixed seed yields the same 4096 bytes on every run, so
        // a failure can be reproduced.
        state = state * 1103515245u + 12345u;
        // Control characters and the upper half: nothing the parser could take for a header.
        const auto byte = static_cast<unsigned char>(state >> 24);
        binary += static_cast<char>(byte < 0x80 ? byte % 0x20 : byte);
    }
    // The cases also include an empty text, five NULs, 70000 carriage returns (more than any UDP
    // datagram holds) and a bare version with no status code.
    const std::string cases[] = {
        "", std::string(5, '\0'), std::string(70000, '\r'), binary, "SIP/2.0",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.size());
        ExpectStartValues(ParseSIPMessage(text));
    }
}

// Truncated and malformed datagrams: every value without its closing delimiter comes out empty.
TEST(ParseSIPMessage, TruncatedHeadersComeOutEmpty) {
    // Each case stops where a closing quote, a CR LF, a >, a blank or a digit run would be needed.
    // Header names appear in several cases, such as CSEQ, NONCE and VIA.
    const std::string cases[] = {
        "SIP/2.0 ",     "CSEQ",
        "CSeq: ",       "CSeq: 12",
        "Nonce=\"",     "NONCE=\"abc",
        "Realm=",       "Opaque=\"\"",
        "Branch=",      "From: ",
        "From:",        "To:",
        "CSeq:",        "Record-Route: <sip:a",
        "Contact: <",   "Contact: <sip:a@b:",
        "VIA",          "Call-ID:",
        "Call-ID: abc", "User-Agent:",
        "c=IN IP4 ",    "m=audio ",
        "m=audio 1",    "Content-Length: ",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        ExpectStartValues(ParseSIPMessage(text));
    }
}

TEST(ParseSIPMessage, HostileNumbersAndBytesNeitherCrashNorLeak) {
    // A length far beyond the datagram, and one beyond any integer.
    const TSIPResponse absurd = ParseSIPMessage(Message({
        "INVITE sip:2000@10.0.0.20 SIP/2.0",
        "CSeq: 99999999999999999999 INVITE",
        "Content-Length: 2147483647",
        "Contact: <sip:2000@10.0.0.1:99999999999>",
    }));
    // A CSeq number too large for an int is read as 0, but the method after it is still taken.
    EXPECT_EQ(absurd.cseq, 0);
    EXPECT_EQ(absurd.command, "INVITE");
    // 2147483647 fits an int and is kept although no body follows, and the audio port is not read,
    // so rtpport stays -1.
    EXPECT_EQ(absurd.contentlength, 2147483647);
    // A port too large for an int leaves contactport at 0.
    EXPECT_EQ(absurd.contactport, 0);
    EXPECT_EQ(absurd.rtpport, -1);
    // 99999999999 does not fit an int, so contentlength stays 0.
    EXPECT_EQ(
        ParseSIPMessage(Message({"SIP/2.0 200 OK", "Content-Length: 99999999999"})).contentlength,
        0);

    // NUL bytes are text like any other.
    static constexpr char kWithNul[] =
        "BYE sip:x SIP/2.0\r\nVia: SIP/2.0/UDP 1.2.3.4\0;branch=ab\0c\r\n";
    static constexpr char kViaWithNul[] = "Via: SIP/2.0/UDP 1.2.3.4\0;branch=ab\0c";
    // Subtracting one from sizeof drops only the string's terminator, so both inner NULs reach the
    // parser as text.
    const TSIPResponse nul = ParseSIPMessage(std::string_view(kWithNul, sizeof kWithNul - 1));
    // branch runs to the end of its line, straight through the NUL.
    EXPECT_EQ(nul.branch, std::string("ab\0c", 4));
    EXPECT_EQ(nul.vialine, std::string(kViaWithNul, sizeof kViaWithNul - 1));
}

TEST(ParseSIPMessage, ReadsLongHeaderSectionsToTheEnd) {
    // A thousand Via lines, each followed by a filler header, push the header section past 64 KiB.
    // The parser must still collect every Via in order and read the CSeq that comes after them.
    std::string headers = "INVITE sip:2000@10.0.0.20 SIP/2.0\r\n";
    std::vector<std::string> vias;
    for (int i = 0; i < 1000; ++i) {
        vias.push_back("Via: SIP/2.0/UDP 10.0.0." + std::to_string(i % 250) + ";branch=b" +
                       std::to_string(i));
        headers += vias.back() + "\r\nX-Filler: " + std::string(40, 'a') + "\r\n";
    }
    // Asserts that the text really is longer than 64 KiB, so the test covers the long case.
    ASSERT_GT(headers.size(), 64u * 1024u);
    const TSIPResponse parsed = ParseSIPMessage(headers + "CSeq: 9 INVITE\r\n\r\n");
    EXPECT_EQ(parsed.vialines, vias);
    EXPECT_EQ(parsed.cseq, 9);
    // branch comes from the first Via, so it is b0, not the branch of the last one.
    EXPECT_EQ(parsed.branch, "b0");
}

}  // namespace
}  // namespace zentrana
