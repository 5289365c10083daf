/*
 * Exercises the wire helpers of the protocol: a 4-byte big-endian length before each frame and a
 * range check on that length, conversion between Windows-1252 and UTF-8, the XML reply envelope
 * and its escaping, extraction of a response's content, and QxRequest, which parses a request and
 * reads its children and attributes by position. Escaped names are parsed back with QxRequest to
 * show that the envelope and the parser agree.
 */
#include <gtest/gtest.h>

#include <string>

#include "service/protocol/codepage.h"
#include "service/protocol/envelope.h"
#include "service/protocol/framing.h"
#include "service/protocol/qxrequest.h"

namespace zentrana {
namespace {

TEST(Framing, LengthIsBigEndianAndPrecedesThePayload) {
    // 300 is 0x12C, so the frame is the prefix 00 00 01 2C followed by the 300 payload bytes, 304
    // bytes in all.
    const std::string frame = EncodeFrame(std::string(300, 'x'));
    ASSERT_EQ(frame.size(), 304u);
    EXPECT_EQ(frame.substr(0, 4), std::string("\x00\x00\x01\x2C", 4));
    EXPECT_EQ(DecodeFrameLength(reinterpret_cast<const unsigned char*>(frame.data())), 300);
}

// Accepted lengths run from 0 to kMaxFrameLength inclusive; anything negative or above it is
// refused.
TEST(Framing, RefusesNegativeAndOversizedLengths) {
    const struct {
        std::int32_t length;
        bool acceptable;
    } cases[] = {{-1, false},
                 {0, true},
                 {1, true},
                 {kMaxFrameLength, true},
                 {kMaxFrameLength + 1, false},
                 {INT32_MIN, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsAcceptableFrameLength(c.length), c.acceptable) << c.length;
    }
    // FF FF FF FE read as a signed big-endian number is -2: decoding keeps the sign and leaves the
    // refusal to IsAcceptableFrameLength.
    const unsigned char negative[4] = {0xFF, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(DecodeFrameLength(negative), -2);
}

TEST(CodePage, ConvertsWindows1252BothWays) {
    // In Windows-1252, E9, 80, 93 and 94 are é, €, and the curly double quotes; each becomes a
    // two- or three-byte UTF-8 sequence.
    const std::string wire = "caf\xE9 \x80 \x93q\x94";  // café € “q”
    const std::string text = Win1252ToUtf8(wire);
    EXPECT_EQ(text, "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D");
    EXPECT_EQ(Utf8ToWin1252(text), wire);
}

TEST(CodePage, EveryByteRoundTrips) {
    std::string everyByte;
    // Starts at 1, so the zero byte is not part of the round trip.
    for (int byte = 1; byte < 256; ++byte) {
        everyByte.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(Utf8ToWin1252(Win1252ToUtf8(everyByte)), everyByte);
}

TEST(CodePage, UndefinedBytesBecomeControlCharactersAndForeignCharactersAQuestionMark) {
    // 0x81 has no Windows-1252 meaning and becomes the control character U+0081. The next line
    // shows that all five such bytes (81, 8D, 8F, 90, 9D) come back from their control characters,
    // which is what lets every byte round trip.
    EXPECT_EQ(Win1252ToUtf8("a\x81z"), "a\xC2\x81z");
    EXPECT_EQ(Utf8ToWin1252("\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"), "\x81\x8D\x8F\x90\x9D");
    EXPECT_EQ(Utf8ToWin1252("a\xC2\x80z"), "a?z");  // U+0080 is no Windows-1252 character
    EXPECT_EQ(Utf8ToWin1252("a\xE4\xB8\xAD"
                            "b"),
              "a?b");  // a CJK character
    EXPECT_EQ(Utf8ToWin1252("a\xFF"
                            "b"),
              "a?b");  // not UTF-8 at all
    EXPECT_EQ(Utf8ToWin1252(std::string(10000, 'x')), std::string(10000, 'x'));
}

TEST(Envelope, ReplyMatchesTheProtocolForPlainNames) {
    EXPECT_EQ(BuildReply("MAIN", "PINGSERVER", kStatusOk),
              "<QXAPPSERVER><QXOBJECT NAME=\"MAIN\"></QXOBJECT><QXCOMMAND "
              "NAME=\"PINGSERVER\"></QXCOMMAND><STATUS OSTATUS=\"0\"></STATUS></QXAPPSERVER>");
}

TEST(Envelope, NamesWithSpecialCharactersStayWellFormed) {
    // The quote, <, & and > in the names come out as entities, and parsing the reply gives the
    // original names back.
    const std::string reply = BuildReply("MA\"IN", "<X&>", kStatusOk);
    EXPECT_EQ(reply,
              "<QXAPPSERVER><QXOBJECT NAME=\"MA&quot;IN\"></QXOBJECT><QXCOMMAND "
              "NAME=\"&lt;X&amp;&gt;\"></QXCOMMAND><STATUS OSTATUS=\"0\"></STATUS></QXAPPSERVER>");
    const QxRequest parsed(reply);
    EXPECT_EQ(parsed.ObjectName(), "MA\"IN");
    EXPECT_EQ(parsed.CommandName(), "<X&>");
}

TEST(Envelope, StatusErrorsKeepAttributeOrder) {
    EXPECT_EQ(StatusError(-1101, "WARNING: Zone already exists"),
              "<STATUS OSTATUS=\"E\" CODE=\"-1101\" MESSAGE=\"WARNING: Zone already "
              "exists\"></STATUS>");
    EXPECT_EQ(StatusError(-1161, "ERROR", "SIP Code already used for another zone"),
              "<STATUS OSTATUS=\"E\" CODE=\"-1161\" ERROR=\"SIP Code already used for another "
              "zone\"></STATUS>");
}

TEST(Envelope, ExtractsTheWholeContentOfTheResponseRoot) {
    // The newline after the root is dropped, the children are kept as written, and a self-closing
    // root has empty content.
    EXPECT_EQ(ExtractResponseContent("<RESPONSE><A/><B X=\"1\"/></RESPONSE>\n"),
              "<A/><B X=\"1\"/>");
    EXPECT_EQ(ExtractResponseContent("<RESPONSE/>"), "");

    pugi::xml_document document;
    pugi::xml_node root = document.append_child("RESPONSE");
    // Each CLIENT element takes over 40 characters, so 5000 of them go well past 100,000.
    for (int i = 0; i < 5000; ++i) {
        root.append_child("CLIENT").append_attribute("NAME") = "a phone with a long name";
    }
    const std::string body = ResponseContent(document);
    EXPECT_GT(body.size(), 100000u);  // not cut: a cut body is not XML
    EXPECT_EQ(body.substr(body.size() - 7), "name\"/>");
    // Wrapping the body in <R> makes it one document again, and 5000 children show that no element
    // was lost.
    const QxRequest reparsed("<R>" + body + "</R>");
    EXPECT_EQ(reparsed.ChildCount(), 5000u);
}

TEST(Envelope, DoubleQuotesDoublesEveryQuote) {
    // Three quotes in a row become six.
    EXPECT_EQ(DoubleQuotes("a\"b\"\""), "a\"\"b\"\"\"\"");
    EXPECT_EQ(DoubleQuotes("plain"), "plain");
}

TEST(QxRequest, ReadsChildrenAndAttributesByPosition) {
    const QxRequest request(
        "<QXAPPCLIENT><QXOBJECTCOUNT NAME=\"MAIN\"></QXOBJECTCOUNT><QXCOMMAND "
        "NAME=\"SETOPTIONS\"></QXCOMMAND><PARAMETERS B=\"second\" A=\"first\"/></QXAPPCLIENT>");
    EXPECT_TRUE(request.IsClientRequest());
    EXPECT_EQ(request.ChildCount(), 3u);
    EXPECT_EQ(request.ObjectName(), "MAIN");
    EXPECT_EQ(request.Parameter(0), "second");  // names do not matter, positions do
    EXPECT_EQ(request.Parameter(1), "first");
    // A parameter past the last attribute reads as empty, while Attribute(3, 0) throws
    // RequestError instead.
    EXPECT_EQ(request.Parameter(2), "");
    EXPECT_THROW(request.Attribute(3, 0), RequestError);
}

TEST(QxRequest, RefusesTextThatIsNotXml) {
    // Empty text, an unclosed root, plain text and mismatched tags all throw.
    for (const char* text : {"", "<QXAPPCLIENT>", "not xml", "<A></B>"}) {
        EXPECT_THROW(QxRequest{text}, RequestError) << text;
    }
}

}  // namespace
}  // namespace zentrana
