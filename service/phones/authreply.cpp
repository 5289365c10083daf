/*
 * Formats complete HTTP/1.1 replies as strings. The enumerator's value becomes the status code and
 * ReasonPhrase supplies its text, which BuildRefusal also uses as the body.
 */
#include "service/phones/authreply.h"

namespace zentrana {

namespace {

std::string_view ReasonPhrase(HttpStatus status) {
    switch (status) {
        case HttpStatus::Ok:
            return "OK";
        case HttpStatus::BadRequest:
            return "Bad Request";
        case HttpStatus::MethodNotAllowed:
            return "Method Not Allowed";
        case HttpStatus::LengthRequired:
            return "Length Required";
        case HttpStatus::ContentTooLarge:
            return "Content Too Large";
        case HttpStatus::HeaderFieldsTooLarge:
            return "Request Header Fields Too Large";
    }
    // Reached only for a value outside the enumerators, such as one produced by a cast.
    return "Bad Request";
}

}  // namespace

std::string BuildReply(HttpStatus status, std::string_view body, bool withBody) {
    std::string reply = "HTTP/1.1 " + std::to_string(static_cast<int>(status)) + " ";
    reply += ReasonPhrase(status);
    // For example, BuildRefusal(HttpStatus::ContentTooLarge) gives "HTTP/1.1 413 Content Too
    // Large" with Content-Length 17 and that phrase as the body.
    reply += "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\nConnection: close\r\n";
    if (status == HttpStatus::MethodNotAllowed) {
        reply += "Allow: GET, POST, HEAD\r\n";
    }
    reply += "\r\n";
    if (withBody) {
        reply += body;
    }
    return reply;
}

std::string BuildRefusal(HttpStatus status) {
    return BuildReply(status, ReasonPhrase(status));
}

}  // namespace zentrana
