#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "service/phones/authreply.h"

namespace zentrana {

// What the phones' authentication server reads of an HTTP request. A phone sends a few hundred
// bytes; the caps keep a client that sends more from holding memory.
inline constexpr std::size_t kMaxRequestHeadBytes = 16 * 1024;
inline constexpr std::size_t kMaxRequestBodyBytes = 8 * 1024;

struct RequestHead {
    std::string method;
    std::string target;
    std::size_t contentLength = 0;
    // Content-Type application/x-www-form-urlencoded.
    bool formBody = false;
};

struct ParsedHead {
    RequestHead head;
    // Ok, or why the request is refused.
    HttpStatus status = HttpStatus::Ok;
};

// Length of the head (request line, headers and the empty line that ends them) at the start of
// received, or 0 while it is incomplete. Lines end in CRLF or in a bare LF. The search starts at
// searchFrom, so that each read need only look at what it added.
std::size_t RequestHeadLength(std::string_view received, std::size_t searchFrom = 0);

// Reads a complete head. GET, POST and HEAD are served; another well-formed method is refused
// with 405, a malformed head with 400, a body sent without a Content-Length with 411 and a body
// beyond the cap with 413.
ParsedHead ParseRequestHead(std::string_view head);

struct ClaimedCredential {
    std::string user;
    std::string password;
};

// UserID and Password, percent-decoded with '+' as a space: from the query string, else from a
// form body of a POST. The first occurrence of each name counts; a missing one is empty.
ClaimedCredential RequestCredential(const RequestHead& head, const std::string& body);

}  // namespace zentrana
