/*
 * Tests the three request helpers in the order a server uses them. RequestHeadLength finds the
 * blank line that ends an HTTP head, with CRLF or bare LF line ends. ParseRequestHead checks the
 * request line and headers and maps each refusal to an HttpStatus. RequestCredential reads UserID
 * and Password from the query string or a form body. The credential cases build a head, parse it,
 * and then pass the parsed head with a body to RequestCredential.
 */
#include "service/phones/authrequest.h"

#include <gtest/gtest.h>

#include <string>

namespace zentrana {
namespace {

// The length counts the whole head including its blank line, and 0 means the end is not there yet.
// For example, "GET / HTTP/1.1" is 14 bytes, plus CRLF is 16, plus "Host: a" and CRLF is 25, and
// the closing CRLF makes 27. Body bytes after that are not counted. A trailing lone "\r" is not
// yet an end.
TEST(RequestHeadLength, FindsTheEmptyLineThatEndsTheHead) {
    const struct {
        std::string received;
        std::size_t length;
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", 27},
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\nUserID=x", 27},
        {"GET / HTTP/1.1\nHost: a\n\n", 24},
        {"GET / HTTP/1.1\r\nHost: a\r\n", 0},
        {"GET / HTTP/1.1\r\nHost: a\r\n\r", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RequestHeadLength(c.received), c.length) << c.received;
    }
}

// The second argument is the offset where the previous search stopped. A split inside the
// terminator, such as at 26 between the last "\r" and "\n", must still yield 27. So the search has
// to take in the part of the terminator that arrived before that offset.
TEST(RequestHeadLength, FindsAnEndThatStraddlesTwoReads) {
    const std::string head = "GET / HTTP/1.1\r\nHost: a\r\n\r\n";
    // Each read searches only from where the previous one stopped.
    for (std::size_t split = 1; split < head.size(); ++split) {
        const std::size_t first = RequestHeadLength(head.substr(0, split));
        // A non-zero first result means the end already lay in the first chunk, so no second
        // search is needed.
        const std::size_t second = first != 0 ? first : RequestHeadLength(head, split);
        EXPECT_EQ(second, head.size()) << "split at " << split;
    }
}

// Header names match without regard to case, and the length value is trimmed of surrounding
// spaces. The content type also matches without regard to case, and parameters after ';' are
// ignored. HTTP/1.0 and bare LF line ends are accepted, and a head without Content-Length gives a
// body length of 0.
TEST(ParseRequestHead, ReadsTheServedMethodsAndTheBodyHeaders) {
    const auto parsed = ParseRequestHead(
        "POST /authenticate.asp?a=b HTTP/1.1\r\nhost: pager\r\ncontent-length:  42 \r\n"
        "CONTENT-TYPE: Application/X-WWW-Form-Urlencoded; charset=utf-8\r\n\r\n");
    ASSERT_EQ(parsed.status, HttpStatus::Ok);
    EXPECT_EQ(parsed.head.method, "POST");
    EXPECT_EQ(parsed.head.target, "/authenticate.asp?a=b");
    EXPECT_EQ(parsed.head.contentLength, 42u);
    EXPECT_TRUE(parsed.head.formBody);

    const auto plain = ParseRequestHead("HEAD / HTTP/1.0\nContent-Type: text/plain\n\n");
    ASSERT_EQ(plain.status, HttpStatus::Ok);
    EXPECT_EQ(plain.head.method, "HEAD");
    EXPECT_EQ(plain.head.contentLength, 0u);
    EXPECT_FALSE(plain.head.formBody);
}

// The method is case-sensitive, and the request line needs exactly one space between its three
// parts. The version must be HTTP/1.x. A header name needs a colon right after it, and a folded
// continuation line is refused. A Content-Length must be digits only, and two unequal ones are
// refused. Lengths above 8192, including ones too large for any integer, give ContentTooLarge
// rather than BadRequest. A chunked body gives LengthRequired.
TEST(ParseRequestHead, RefusesWhatItCannotServe) {
    const struct {
        const char* name;
        std::string head;
        HttpStatus status;
    } cases[] = {
        {"other method", "PUT / HTTP/1.1\r\n\r\n", HttpStatus::MethodNotAllowed},
        {"lower-case method", "get / HTTP/1.1\r\n\r\n", HttpStatus::MethodNotAllowed},
        {"no version", "GET /\r\n\r\n", HttpStatus::BadRequest},
        {"other protocol", "GET / SIP/2.0\r\n\r\n", HttpStatus::BadRequest},
        {"HTTP/2", "GET / HTTP/2.0\r\n\r\n", HttpStatus::BadRequest},
        {"two spaces", "GET  / HTTP/1.1\r\n\r\n", HttpStatus::BadRequest},
        {"space in the target", "GET /a b HTTP/1.1\r\n\r\n", HttpStatus::BadRequest},
        {"empty head", "\r\n\r\n", HttpStatus::BadRequest},
        {"binary", std::string("\x16\x03\x01\x02\x00\r\n\r\n", 9), HttpStatus::BadRequest},
        {"header without colon", "GET / HTTP/1.1\r\nHost pager\r\n\r\n", HttpStatus::BadRequest},
        {"space before the colon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", HttpStatus::BadRequest},
        {"folded header", "GET / HTTP/1.1\r\nX-A: 1\r\n 2\r\n\r\n", HttpStatus::BadRequest},
        {"length not a number", "POST / HTTP/1.1\r\nContent-Length: 4x\r\n\r\n",
         HttpStatus::BadRequest},
        {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
         HttpStatus::BadRequest},
        {"empty length", "POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", HttpStatus::BadRequest},
        {"lengths that disagree",
         "POST / HTTP/1.1\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\n",
         HttpStatus::BadRequest},
        {"body beyond the cap", "POST / HTTP/1.1\r\nContent-Length: 8193\r\n\r\n",
         HttpStatus::ContentTooLarge},
        {"length beyond any integer",
         "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n",
         HttpStatus::ContentTooLarge},
        {"chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
         HttpStatus::LengthRequired},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseRequestHead(c.head).status, c.status) << c.name;
    }
}

// 8192 is the cap itself and is accepted, and a Content-Length repeated with the same value is not
// treated as a conflict.
TEST(ParseRequestHead, AcceptsABodyAtTheCapAndRepeatedEqualLengths) {
    EXPECT_EQ(
        ParseRequestHead("POST / HTTP/1.1\r\nContent-Length: 8192\r\n\r\n").head.contentLength,
        8192u);
    EXPECT_EQ(ParseRequestHead("POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\n")
                  .status,
              HttpStatus::Ok);
}

// Names are case-sensitive and are percent-decoded with '+' read as a space. The first occurrence
// of a name wins, and a missing field comes back empty. Each field comes from the query string
// when it is there there and falls back to the body otherwise. In "query before body", for
// example, the user is bob from the query and the password comes from the body. A body is read
// only for a POST whose type is form-urlencoded.
TEST(RequestCredential, ReadsTheQueryStringThenAFormBody) {
    const struct {
        const char* name;
        std::string head;
        std::string body;
        std::string user;
        std::string password;
    } cases[] = {
        {"query string",
         "GET /authenticate.asp?UserID=alice&Password=s3cret&devicename=SEP0001 HTTP/1.1", "",
         "alice", "s3cret"},
        {"percent-decoded, plus as space", "GET /?UserID=al%69ce+b&Password=a%26b%3Dc%25 HTTP/1.1",
         "", "alice b", "a&b=c%"},
        {"names are case-sensitive", "GET /?userid=alice&password=s3cret HTTP/1.1", "", "", ""},
        {"first occurrence counts", "GET /?UserID=alice&UserID=bob&Password=x HTTP/1.1", "",
         "alice", "x"},
        {"missing password", "GET /?UserID=alice HTTP/1.1", "", "alice", ""},
        {"no query", "GET /authenticate.asp HTTP/1.1", "", "", ""},
        {"form body",
         "POST / HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 30",
         "UserID=alice&Password=s3cret+1", "alice", "s3cret 1"},
        {"query before body",
         "POST /?UserID=bob HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 28",
         "UserID=alice&Password=s3cret", "bob", "s3cret"},
        {"body of another type",
         "POST / HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 28",
         "UserID=alice&Password=s3cret", "", ""},
        {"body of a GET",
         "GET / HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 28",
         "UserID=alice&Password=s3cret", "", ""},
    };
    for (const auto& c : cases) {
        // The cases hold only header lines, so the blank line that ends the head is appended here.
        const ParsedHead parsed = ParseRequestHead(c.head + "\r\n\r\n");
        ASSERT_EQ(parsed.status, HttpStatus::Ok) << c.name;
        const ClaimedCredential claim = RequestCredential(parsed.head, c.body);
        EXPECT_EQ(claim.user, c.user) << c.name;
        EXPECT_EQ(claim.password, c.password) << c.name;
    }
}

}  // namespace
}  // namespace zentrana
