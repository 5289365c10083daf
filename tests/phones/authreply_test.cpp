/*
 * Checks the exact text that BuildReply and BuildRefusal produce for an HTTP reply.
 */
#include "service/phones/authreply.h"

#include <gtest/gtest.h>

#include <string>

namespace zentrana {
namespace {

TEST(BuildReply, CarriesTheBodyLengthAndClosesTheConnection) {
    // Content-Length 10 is the length of AUTHORIZED.
    EXPECT_EQ(BuildReply(HttpStatus::Ok, "AUTHORIZED"),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n"
              "Connection: close\r\n\r\nAUTHORIZED");
    // With false, the body is left out but Content-Length still gives its length, as in a reply to
    // HEAD.
    EXPECT_EQ(BuildReply(HttpStatus::Ok, "AUTHORIZED", false),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n"
              "Connection: close\r\n\r\n");
    // A 405 refusal lists the allowed methods and uses the reason phrase as its body.
    const std::string refusal = BuildRefusal(HttpStatus::MethodNotAllowed);
    EXPECT_TRUE(refusal.starts_with("HTTP/1.1 405 Method Not Allowed\r\n")) << refusal;
    EXPECT_NE(refusal.find("\r\nAllow: GET, POST, HEAD\r\n"), std::string::npos) << refusal;
    EXPECT_TRUE(refusal.ends_with("\r\n\r\nMethod Not Allowed")) << refusal;
}

}  // namespace
}  // namespace zentrana
