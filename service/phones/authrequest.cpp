/*
 * Parses an HTTP request head with plain string_views and pulls credentials out with cpp-httplib's
 * query parser. RequestHeadLength finds the end of the head across reads. ParseRequestHead splits
 * the head into lines, checks the request line and every header, and folds the body-related
 * headers into BodyHeaders before choosing a refusal. RequestCredential gathers query and form
 * parameters into one multimap and takes the first of each name.
 */
#include "service/phones/authrequest.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <vector>

namespace zentrana {

namespace {

constexpr std::string_view kFormMediaType = "application/x-www-form-urlencoded";

// The cast to unsigned char keeps bytes above 0x7F from being passed to isalnum as negative
// values, which is undefined.
bool IsTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

// An ASCII case-insensitive comparison, as header names require.
bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool StartsWithWord(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && SameWord(text.substr(0, word.size()), word);
}

std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // For example, "  8 \t" keeps positions 2 to 2, giving "8".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The lines of a head without their line ends and without the empty line that ends the head.
std::vector<std::string_view> HeadLines(std::string_view head) {
    // Anything after the first empty line is dropped. A last line with no line end is still kept.
    std::vector<std::string_view> lines;
    while (!head.empty()) {
        const auto end = head.find('\n');
        std::string_view line = head.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            break;
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        head.remove_prefix(end + 1);
    }
    return lines;
}

bool IsTarget(std::string_view target) {
    return !target.empty() && std::none_of(target.begin(), target.end(), [](char c) {
        // Spaces, control bytes and DEL are rejected. A valid target therefore has no space, which
        // lets ReadRequestLine split at the first and last spaces.
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
    });
}

bool IsHttp1Version(std::string_view version) {
    // Accepts HTTP/1.0 through HTTP/1.9.
    return version.size() == 8 && version.substr(0, 7) == "HTTP/1." &&
           std::isdigit(static_cast<unsigned char>(version[7])) != 0;
}

// "METHOD target HTTP/1.x", single spaces between.
bool ReadRequestLine(std::string_view line, RequestHead& head) {
    // "GET /a b HTTP/1.1" yields the target "/a b", and "GET  / HTTP/1.1" yields " /". IsTarget
    // rejects both.
    const auto firstSpace = line.find(' ');
    const auto lastSpace = line.rfind(' ');
    if (firstSpace == std::string_view::npos || firstSpace == lastSpace) {
        return false;
    }
    const auto method = line.substr(0, firstSpace);
    const auto target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    if (!IsToken(method) || !IsTarget(target) || !IsHttp1Version(line.substr(lastSpace + 1))) {
        return false;
    }
    head.method = method;
    head.target = target;
    return true;
}

// What the headers tell about the body.
struct BodyHeaders {
    std::optional<std::size_t> contentLength;
    bool contentLengthTooLarge = false;
    bool transferEncoding = false;
    bool form = false;
};

bool ReadContentLength(std::string_view value, BodyHeaders& body) {
    // Digits only, so a sign, inner blanks or a hex prefix is refused before from_chars sees it.
    if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        })) {
        return false;
    }
    std::size_t length = 0;
    const auto result = std::from_chars(value.data(), value.data() + value.size(), length);
    // An oversized length returns true so that the head ends in 413 rather than 400. For example,
    // "9000" exceeds the 8192 cap. Such a length is not stored, so it is never compared with a
    // later one.
    if (result.ec == std::errc::result_out_of_range || length > kMaxRequestBodyBytes) {
        body.contentLengthTooLarge = true;
        return true;
    }
    // Two lengths that disagree leave the end of the body in doubt.
    if (body.contentLength && *body.contentLength != length) {
        return false;
    }
    body.contentLength = length;
    return true;
}

// "Name: value"; false when the line is not a header.
bool ReadHeaderLine(std::string_view line, BodyHeaders& body) {
    const auto colon = line.find(':');
    // A blank before the colon, as in "Host : x", or a folded continuation line makes the name a
    // non-token, and the head gets a 400.
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
        return false;
    }
    const auto name = line.substr(0, colon);
    const auto value = TrimBlanks(line.substr(colon + 1));
    if (SameWord(name, "Content-Length")) {
        return ReadContentLength(value, body);
    }
    if (SameWord(name, "Transfer-Encoding")) {
        // Any value counts, since a chunked or otherwise encoded body is never read.
        body.transferEncoding = true;
    } else if (SameWord(name, "Content-Type")) {
        // A prefix match accepts parameters such as "; charset=utf-8". A later Content-Type
        // overrides an earlier one.
        body.form = StartsWithWord(value, kFormMediaType);
    }
    return true;
}

bool IsServedMethod(std::string_view method) {
    return method == "GET" || method == "POST" || method == "HEAD";
}

ParsedHead Refused(HttpStatus status) {
    ParsedHead parsed;
    parsed.status = status;
    return parsed;
}

std::string FirstValue(const httplib::Params& params, const std::string& name) {
    const auto found = params.equal_range(name);
    // A multimap keeps equal keys in insertion order. The query is parsed first, so its value wins
    // over the form's.
    return found.first == found.second ? std::string() : found.first->second;
}

}  // namespace

std::size_t RequestHeadLength(std::string_view received, std::size_t searchFrom) {
    // The end of a head may straddle the previous read: "\n\r" then "\n".
    const std::size_t start = searchFrom >= 2 ? searchFrom - 2 : 0;
    for (auto at = received.find('\n', start); at != std::string_view::npos;
         at = received.find('\n', at + 1)) {
        const auto rest = received.substr(at + 1);
        // Both "\n\n" and "\n\r\n" end the head, so mixed line ends such as "\r\n\n" do too.
        if (rest.starts_with('\n')) {
            return at + 2;
        }
        if (rest.starts_with("\r\n")) {
            return at + 3;
        }
    }
    return 0;
}

ParsedHead ParseRequestHead(std::string_view headText) {
    const auto lines = HeadLines(headText);
    ParsedHead parsed;
    // A head that begins with an empty line has no request line and is refused.
    if (lines.empty() || !ReadRequestLine(lines.front(), parsed.head)) {
        return Refused(HttpStatus::BadRequest);
    }
    BodyHeaders body;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (!ReadHeaderLine(lines[i], body)) {
            return Refused(HttpStatus::BadRequest);
        }
    }
    // The order decides which refusal wins. A bad header line beats all, then Transfer-Encoding,
    // then an oversized length, then the method; a PUT sent with Transfer-Encoding gets 411.
    if (body.transferEncoding) {
        return Refused(HttpStatus::LengthRequired);
    }
    if (body.contentLengthTooLarge) {
        return Refused(HttpStatus::ContentTooLarge);
    }
    if (!IsServedMethod(parsed.head.method)) {
        return Refused(HttpStatus::MethodNotAllowed);
    }
    // With no Content-Length the body is taken as empty, so no body bytes are read.
    parsed.head.contentLength = body.contentLength.value_or(0);
    parsed.head.formBody = body.form;
    return parsed;
}

ClaimedCredential RequestCredential(const RequestHead& head, const std::string& body) {
    httplib::Params params;
    const auto query = head.target.find('?');
    if (query != std::string::npos) {
        httplib::detail::parse_query_text(head.target.substr(query + 1), params);
    }
    // Only a POST with the form media type has its body read for credentials; the body of a GET is
    // ignored.
    if (head.method == "POST" && head.formBody) {
        httplib::detail::parse_query_text(body, params);
    }
    return {FirstValue(params, "UserID"), FirstValue(params, "Password")};
}

}  // namespace zentrana
