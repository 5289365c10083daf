/*
 * Checks how the raw bytes a phone sends back after an execute request are sorted into one
 * outcome: delivered, rejected, phone error, a plain HTTP answer, or no answer. The parameterised
 * suite runs each Case through ClassifyPhoneAnswer and compares its kind, its code and its
 * OutcomeText. The other tests cover the detail and answer text that are kept, the error meanings,
 * the length cut, and IsCompletePhoneAnswer, which tells a reader when it has enough bytes.
 */
#include "service/phones/phoneanswer.h"

#include <gtest/gtest.h>

#include <string>

namespace zentrana::test {
namespace {

using Kind = PhoneOutcomeKind;

// Builds a well-formed answer whose Content-Length matches the body; any extra headers go before
// the length line.
std::string Answer(const std::string& status, const std::string& body,
                   const std::string& extraHeaders = "") {
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/xml\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

const std::string kDelivered =
    R"(<?xml version="1.0" encoding="utf-8"?>)"
    "\n<CiscoIPPhoneResponse>\n"
    R"(<ResponseItem URL="RTPMRx:239.1.1.1:20480:50" Data="Success" Status="0"/>)"
    "\n</CiscoIPPhoneResponse>\n";
const std::string kTwoDelivered =
    R"(<CiscoIPPhoneResponse><ResponseItem Status="0" Data="Success"/>)"
    R"(<ResponseItem Status="0" Data="Success"/></CiscoIPPhoneResponse>)";
const std::string kSecondRejected =
    R"(<CiscoIPPhoneResponse><ResponseItem Status="0" Data="Success"/>)"
    R"(<ResponseItem Status="6" Data="Already receiving a stream"/></CiscoIPPhoneResponse>)";
// An error element with a numeric Number, which the cases classify as phone error 4 whether the
// HTTP status is 200 or not.
const std::string kAuthError = R"(<CiscoIPPhoneError Number="4"/>)";

// One row of the table. The code is the HTTP status for plain answers, the item status for
// rejections, the error number for phone errors, and 0 when there is no answer.
struct Case {
    const char* name;
    std::string bytes;
    Kind kind;
    int code;
    std::string text;
};

class ClassifiesAnswer : public ::testing::TestWithParam<Case> {};

TEST_P(ClassifiesAnswer, GivesOneOutcome) {
    const Case& c = GetParam();
    const PhoneOutcome outcome = ClassifyPhoneAnswer(c.bytes);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_EQ(OutcomeText(outcome), c.text);
}

// Chunked: the body in two chunks with an extension, the last chunk and no trailers.
const std::string kChunkedDelivered =
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
    "14;ext=1\r\n<CiscoIPPhoneRespons\r\n" +
    [] {
        // rest starts at the "e>" of the root tag, so the 20-byte first chunk (hex 14) plus rest
        // rebuilds the root element, leaving out the XML declaration. The chunk size is written in
        // hex, and the zero-length last chunk ends the body.
        const std::string rest = kDelivered.substr(kDelivered.find("se>") + 1);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", rest.size());
        return std::string(size) + "\r\n" + rest + "\r\n0\r\n\r\n";
    }();

// Delivered came only under 200 with every item at Status 0. One nonzero item makes the answer
// Rejected with that status, or -1 when the status is missing. A numeric error number wins under
// 200 and 500 alike. Anything else readable is HttpAnswer with its status, and NoAnswer comes when
// no three-digit status can be read. The lowercase content-length of 3 is honoured, cutting the
// body to "<Ci", hence HttpAnswer. ChunkedCut drops exactly the five bytes of the last chunk.
INSTANTIATE_TEST_SUITE_P(
    Answers, ClassifiesAnswer,
    ::testing::Values(
        Case{"Delivered", Answer("200 OK", kDelivered), Kind::Delivered, 200, "delivered"},
        Case{"EveryItemZero", Answer("200 OK", kTwoDelivered), Kind::Delivered, 200, "delivered"},
        Case{"OneItemNotZero", Answer("200 OK", kSecondRejected), Kind::Rejected, 6, "rejected"},
        Case{"StatusNoNumber",
             Answer("200 OK", R"(<CiscoIPPhoneResponse><ResponseItem Data="x"/>)"
                              "</CiscoIPPhoneResponse>"),
             Kind::Rejected, -1, "rejected"},
        Case{"PhoneError4", Answer("200 OK", kAuthError), Kind::PhoneError, 4, "phone error 4"},
        Case{"PhoneErrorUnderOtherStatus",
             Answer("500 Internal", R"(<CiscoIPPhoneError Number="1"/>)"), Kind::PhoneError, 1,
             "phone error 1"},
        Case{"Unauthorized", Answer("401 Unauthorized", "<html>denied</html>"), Kind::HttpAnswer,
             401, "http 401"},
        Case{"WebAccessOff", Answer("404 Not Found", ""), Kind::HttpAnswer, 404, "http 404"},
        Case{"OkWithHtml", Answer("200 OK", "<html><body>hello</body></html>"), Kind::HttpAnswer,
             200, "http 200"},
        Case{"OkWithNoXml", Answer("200 OK", "all fine"), Kind::HttpAnswer, 200, "http 200"},
        Case{"ResponseWithoutItems", Answer("200 OK", "<CiscoIPPhoneResponse/>"), Kind::HttpAnswer,
             200, "http 200"},
        Case{"ErrorWithoutNumber", Answer("200 OK", R"(<CiscoIPPhoneError Number="four"/>)"),
             Kind::HttpAnswer, 200, "http 200"},
        Case{"ResponseUnder202", Answer("202 Accepted", kDelivered), Kind::HttpAnswer, 202,
             "http 202"},
        Case{"Chunked", kChunkedDelivered, Kind::Delivered, 200, "delivered"},
        Case{"ChunkedCut", kChunkedDelivered.substr(0, kChunkedDelivered.size() - 5),
             Kind::HttpAnswer, 200, "http 200"},
        Case{"BareLineEnds",
             "HTTP/1.0 200 OK\nContent-Length: " + std::to_string(kAuthError.size()) + "\n\n" +
                 kAuthError,
             Kind::PhoneError, 4, "phone error 4"},
        Case{"NoLengthRunsToClose", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + kDelivered,
             Kind::Delivered, 200, "delivered"},
        Case{"HeaderNamesInAnyCase", "HTTP/1.1 200 OK\r\ncontent-length: 3\r\n\r\n" + kAuthError,
             Kind::HttpAnswer, 200, "http 200"},
        // Cut answers: a body shorter than announced is never taken as a delivery.
        Case{"BodyCutShort",
             Answer("200 OK", kTwoDelivered).substr(0, Answer("200 OK", kTwoDelivered).size() - 40),
             Kind::HttpAnswer, 200, "http 200"},
        Case{"CutInHeaders", "HTTP/1.1 401 Unauthorized\r\nWWW-Authen", Kind::HttpAnswer, 401,
             "http 401"},
        Case{"CutAfterStatus", "HTTP/1.1 404", Kind::HttpAnswer, 404, "http 404"},
        Case{"CutInStatus", "HTTP/1.1 40", Kind::NoAnswer, 0, "no answer"},
        Case{"Nothing", "", Kind::NoAnswer, 0, "no answer"},
        Case{"Junk", "\x16\x03\x01\x02\x00garbage\r\n\r\n", Kind::NoAnswer, 0, "no answer"},
        Case{"NotHttp", "SSH-2.0-OpenSSH_9.6\r\n", Kind::NoAnswer, 0, "no answer"},
        Case{"StatusWithLetters", "HTTP/1.1 2x0 OK\r\n\r\n", Kind::NoAnswer, 0, "no answer"},
        Case{"BadChunkSize", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc",
             Kind::HttpAnswer, 200, "http 200"}),
    [](const auto& info) { return std::string(info.param.name); });

// A rejection keeps the failing item's Data, and a phone error keeps the meaning of its number.
// The answer is the status line and the body joined by one space, with the headers left out. The
// outcomes for connections that never answered are built without any bytes.
TEST(PhoneAnswer, KeepsWhatTheAdministratorNeeds) {
    const auto rejected = ClassifyPhoneAnswer(Answer("200 OK", kSecondRejected));
    EXPECT_EQ(rejected.detail, "Already receiving a stream");

    const auto authentication = ClassifyPhoneAnswer(Answer("200 OK", kAuthError));
    EXPECT_EQ(authentication.detail, PhoneErrorMeaning(4));
    EXPECT_NE(authentication.detail.find("Authentication URL"), std::string::npos);
    EXPECT_EQ(authentication.answer, "HTTP/1.1 200 OK " + kAuthError);

    const auto unreachable = UnreachableOutcome("Connection refused");
    EXPECT_EQ(OutcomeText(unreachable), "unreachable");
    EXPECT_EQ(unreachable.detail, "Connection refused");
    EXPECT_EQ(OutcomeText(RefusedAddressOutcome()), "refused address");
}

// Numbers 1 to 4 have their own texts, and 7 falls to the generic one.
TEST(PhoneAnswer, ErrorNumbersHaveTheirMeanings) {
    for (const auto& [number, start] :
         std::vector<std::pair<int, std::string>>{{1, "parse error"},
                                                  {2, "framing error"},
                                                  {3, "internal file error"},
                                                  {4, "authentication error"},
                                                  {7, "unknown phone error"}}) {
        EXPECT_TRUE(PhoneErrorMeaning(number).starts_with(start)) << number;
    }
}

// The answer text is one line of at most 200 characters, whatever the phone sent.
TEST(PhoneAnswer, AnswerTextIsOneLineCutAtTwoHundredCharacters) {
    const std::string longData(500, 'x');
    const auto longAnswer = ClassifyPhoneAnswer(
        Answer("200 OK", R"(<CiscoIPPhoneResponse><ResponseItem Status="1" Data=")" + longData +
                             R"("/></CiscoIPPhoneResponse>)"));
    // The answer and the Data detail are both cut to kAnswerTextLimit, here from 500 x's.
    EXPECT_EQ(longAnswer.answer.size(), kAnswerTextLimit);
    EXPECT_EQ(longAnswer.detail, std::string(kAnswerTextLimit, 'x'));

    // "é" is two bytes: 199 of them and one more character would split the 200th.
    std::string accents;
    for (int i = 0; i < 300; ++i) {
        accents += "\xC3\xA9";
    }
    // A bare status line with no headers is still an HTTP answer.
    const auto wide = ClassifyPhoneAnswer("HTTP/1.1 500 " + accents);
    EXPECT_EQ(wide.kind, Kind::HttpAnswer);
    // The limit counts characters, not bytes: the 13-byte prefix leaves room for 187 accents,
    // which is 374 bytes, and no accent is split.
    EXPECT_EQ(wide.answer, "HTTP/1.1 500 " + accents.substr(0, 2 * (kAnswerTextLimit - 13)));

    const auto junk = ClassifyPhoneAnswer("\x01\xFF\r\n\r\n  two\t\tlines\n");
    // The two unprintable bytes come out as one question mark, runs of line ends, spaces and tabs
    // become a single space, and the trailing line end is dropped.
    EXPECT_EQ(junk.answer, "? two lines");
}

TEST(PhoneAnswer, CompleteOnceTheAnnouncedBodyHasCome) {
    const std::string whole = Answer("200 OK", kDelivered);
    EXPECT_TRUE(IsCompletePhoneAnswer(whole));
    EXPECT_FALSE(IsCompletePhoneAnswer(whole.substr(0, whole.size() - 1)));
    // Cutting after the first line end of the blank line leaves the headers unfinished.
    EXPECT_FALSE(IsCompletePhoneAnswer(whole.substr(0, whole.find("\r\n\r\n") + 2)));
    EXPECT_TRUE(IsCompletePhoneAnswer(kChunkedDelivered));
    // Without its last chunk, a chunked answer is not complete, even though all of its body text
    // has come.
    EXPECT_FALSE(IsCompletePhoneAnswer(kChunkedDelivered.substr(0, kChunkedDelivered.size() - 5)));
    // Without a length only the phone's close ends the answer.
    EXPECT_FALSE(IsCompletePhoneAnswer("HTTP/1.1 200 OK\r\n\r\n" + kDelivered));
    EXPECT_FALSE(IsCompletePhoneAnswer(""));
}

}  // namespace
}  // namespace zentrana::test
