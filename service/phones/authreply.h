#pragma once

#include <string>
#include <string_view>

namespace zentrana {

// The replies of the phones' authentication server: plain text, and the connection closed after
// each one, since a phone sends one request per connection.

enum class HttpStatus {
    Ok = 200,
    BadRequest = 400,
    MethodNotAllowed = 405,
    LengthRequired = 411,
    ContentTooLarge = 413,
    HeaderFieldsTooLarge = 431,
};

// The whole reply: status line, Content-Type text/plain, Content-Length of the body and
// Connection: close (405 also names the methods served). A reply to HEAD carries the headers
// that the body would have, without the body.
std::string BuildReply(HttpStatus status, std::string_view body, bool withBody = true);

// The reply to a request refused before it was answered; its body names the reason.
std::string BuildRefusal(HttpStatus status);

}  // namespace zentrana
