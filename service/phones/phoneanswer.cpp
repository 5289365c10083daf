/*
 * Turns the raw bytes that a phone sends back to an Execute request into a PhoneOutcome, and tells
 * when those bytes form a whole answer. Split reads the status line, finds the end of the headers
 * and extracts the body, decoding chunked encoding or cutting it to Content-Length. ClassifyHttp
 * then parses the body as XML and looks for a CiscoIPPhoneError or CiscoIPPhoneResponse root.
 * ClassifyPhoneAnswer adds a one-line, length-limited text of the answer built by OneLine, which
 * also cleans error texts. OutcomeText and PhoneErrorMeaning turn outcomes and phone error numbers
 * into the words that are stored.
 */
#include "service/phones/phoneanswer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <pugixml.hpp>

namespace zentrana {

namespace {

// An HTTP answer split into its parts; body is decoded from the chunked encoding if need be.
struct SplitAnswer {
    // Empty when the first line is no HTTP status line; the answer then counts as no answer.
    std::optional<int> status;
    std::string_view statusLine;
    std::string_view headers;
    std::string body;
    // Set once a blank line is found; headers and body are only filled when it is true.
    bool headersComplete = false;
    // The body has fully arrived: the last chunk came, Content-Length bytes came, or no length was
    // announced.
    bool complete = false;
};

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    // Example: "  ab \r\n" gives first 2 and last 3, so the result is "ab".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool SameLetters(std::string_view a, std::string_view b) {
    // std::ranges::equal also compares lengths, so texts of different sizes are never equal.
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool ContainsLetters(std::string_view text, std::string_view word) {
    // A plain substring scan: "gzip, CHUNKED" contains "chunked", and a word longer than the text
    // never matches.
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        if (SameLetters(text.substr(at, word.size()), word)) {
            return true;
        }
    }
    return false;
}

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text, int base = 10) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Rejects empty text, trailing characters and overflow: "12a" and "" give nullopt, while "1A"
    // in base 16 gives 26.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// "HTTP/1.1 401 Unauthorized": the three digits after the version. A line cut inside the
// number is no status line.
std::optional<int> ParseStatusLine(std::string_view line) {
    line = Trim(line);
    if (!line.starts_with("HTTP/")) {
        return std::nullopt;
    }
    const auto space = line.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view rest = line.substr(space + 1);
    // Example: "HTTP/1.1 401 Unauthorized" leaves "401 Unauthorized" and is accepted; "HTTP/1.1
    // 40" is too short, and "HTTP/1.1 4011" has no space after three characters.
    if (rest.size() < 3 || (rest.size() > 3 && rest[3] != ' ')) {
        return std::nullopt;
    }
    if (!std::all_of(rest.begin(), rest.begin() + 3,
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    return ParseNumber<int>(rest.substr(0, 3));
}

std::optional<std::string_view> HeaderValue(std::string_view headers, std::string_view name) {
    while (!headers.empty()) {
        const auto end = headers.find('\n');
        const std::string_view line = headers.substr(0, end);
        // Names match without regard to case and values are trimmed, so "content-length:  12\r"
        // yields "12"; the first matching line wins.
        headers = end == std::string_view::npos ? std::string_view() : headers.substr(end + 1);
        const auto colon = line.find(':');
        if (colon != std::string_view::npos && SameLetters(Trim(line.substr(0, colon)), name)) {
            return Trim(line.substr(colon + 1));
        }
    }
    return std::nullopt;
}

// Where the headers end and the body begins; phones end lines with CR LF, a bare LF is taken too.
std::optional<std::pair<std::size_t, std::size_t>> HeaderEnd(std::string_view bytes) {
    const auto crlf = bytes.find("\r\n\r\n");
    const auto lf = bytes.find("\n\n");
    // The earlier of the two separators wins, so a blank line inside the body cannot hide the real
    // end of the headers.
    if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf)) {
        return std::pair{crlf, crlf + 4};
    }
    if (lf != std::string_view::npos) {
        return std::pair{lf, lf + 2};
    }
    return std::nullopt;
}

struct Dechunked {
    std::string data;
    bool complete = false;
};

// Chunks as far as they arrived; the last chunk (size 0) makes the body complete.
Dechunked DecodeChunked(std::string_view body) {
    Dechunked result;
    while (true) {
        const auto lineEnd = body.find('\n');
        if (lineEnd == std::string_view::npos) {
            return result;
        }
        std::string_view sizeText = body.substr(0, lineEnd);
        // Chunk extensions after ';' are dropped before the hexadecimal size is read.
        sizeText = Trim(sizeText.substr(0, sizeText.find(';')));
        const auto size = ParseNumber<std::size_t>(sizeText, 16);
        if (!size) {
            return result;
        }
        body = body.substr(lineEnd + 1);
        if (*size == 0) {
            result.complete = true;
            return result;
        }
        // A chunk that has only partly arrived adds what came and leaves the body incomplete.
        const std::size_t taken = std::min(*size, body.size());
        result.data.append(body.substr(0, taken));
        if (taken < *size) {
            return result;
        }
        body = body.substr(taken);
        // Skips the line end after the chunk data; when no newline is left, npos + 1 wraps to 0,
        // body stays as it is, and the next pass returns for lack of a size line.
        body = body.substr(std::min(body.find('\n') + 1, body.size()));
    }
}

SplitAnswer Split(std::string_view bytes) {
    SplitAnswer answer;
    // The status line is read even when the headers are cut off, so an HTTP answer can still be
    // told from no answer.
    answer.statusLine = Trim(bytes.substr(0, bytes.find('\n')));
    answer.status = ParseStatusLine(answer.statusLine);
    const auto headerEnd = HeaderEnd(bytes);
    if (!headerEnd) {
        return answer;
    }
    answer.headersComplete = true;
    const std::string_view head = bytes.substr(0, headerEnd->first);
    const auto firstLineEnd = head.find('\n');
    answer.headers =
        firstLineEnd == std::string_view::npos ? std::string_view() : head.substr(firstLineEnd + 1);
    const std::string_view body = bytes.substr(headerEnd->second);
    const auto encoding = HeaderValue(answer.headers, "Transfer-Encoding");
    // Chunked encoding wins over Content-Length when both are present.
    if (encoding && ContainsLetters(*encoding, "chunked")) {
        auto decoded = DecodeChunked(body);
        answer.body = std::move(decoded.data);
        answer.complete = decoded.complete;
        return answer;
    }
    const auto lengthText = HeaderValue(answer.headers, "Content-Length");
    const auto length = lengthText ? ParseNumber<std::size_t>(*lengthText) : std::nullopt;
    if (length) {
        answer.body = std::string(body.substr(0, *length));
        answer.complete = body.size() >= *length;
        return answer;
    }
    // Without a length the body runs to the end of the connection; what came is all there is.
    answer.body = std::string(body);
    answer.complete = true;
    return answer;
}

// Length of the valid UTF-8 sequence at the start of text, 0 when it is none.
std::size_t Utf8SequenceLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    // Lead bytes 0xC0, 0xC1 and 0xF5 and above start no valid UTF-8 sequence and give 0; 0xC3
    // followed by a continuation byte gives 2.
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0 || length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// One line of at most limit characters: control characters and runs of blanks become one
// space, bytes that are no UTF-8 become '?', and no character is cut in half.
std::string OneLine(std::string_view text, std::size_t limit) {
    std::string line;
    std::size_t characters = 0;
    bool blank = false;
    while (!text.empty() && characters < limit) {
        const auto byte = static_cast<unsigned char>(text[0]);
        // All bytes up to space, and DEL, count as blank; a blank only sets a pending space once
        // text has been written, so leading blanks vanish and a run of blanks shows only when a
        // character follows it.
        if (byte <= 0x20 || byte == 0x7F) {
            blank = !line.empty();
            text.remove_prefix(1);
            continue;
        }
        if (blank) {
            line += ' ';
            blank = false;
            // The pending space counts as a character: with limit 3, "ab  c" gives "ab " and the c
            // is dropped.
            if (++characters == limit) {
                break;
            }
        }
        const std::size_t length = Utf8SequenceLength(text);
        // A byte that starts no valid sequence becomes one '?', and the scan moves on by that
        // single byte.
        if (length == 0) {
            line += '?';
            text.remove_prefix(1);
        } else {
            line.append(text.substr(0, length));
            text.remove_prefix(length);
        }
        ++characters;
    }
    return line;
}

std::string AnswerText(const SplitAnswer& answer, std::string_view bytes) {
    if (!answer.status || !answer.headersComplete) {
        // Without a status line or complete headers, the raw bytes themselves are shown.
        return OneLine(bytes, kAnswerTextLimit);
    }
    // Otherwise the status line and the decoded body are shown, so chunk sizes never reach the
    // stored text.
    return OneLine(std::string(answer.statusLine) + " " + answer.body, kAnswerTextLimit);
}

PhoneOutcome Outcome(PhoneOutcomeKind kind, int code, std::string detail = {}) {
    return PhoneOutcome{.kind = kind, .code = code, .detail = std::move(detail), .answer = {}};
}

PhoneOutcome ClassifyResponse(const pugi::xml_node& response) {
    bool anyItem = false;
    for (const auto& item : response.children("ResponseItem")) {
        anyItem = true;
        const std::string_view status = item.attribute("Status").as_string();
        // The first item whose Status is not "0" makes the whole response rejected; a Status that
        // is no number gives code -1.
        if (status != "0") {
            return Outcome(PhoneOutcomeKind::Rejected, ParseNumber<int>(status).value_or(-1),
                           OneLine(item.attribute("Data").as_string(), kAnswerTextLimit));
        }
    }
    // A response that confirms nothing is no delivery.
    return anyItem ? Outcome(PhoneOutcomeKind::Delivered, 200)
                   : Outcome(PhoneOutcomeKind::HttpAnswer, 200);
}

// The XML object in the body decides; anything else is judged by the HTTP status alone. A cut
// body is never read as a confirmation.
PhoneOutcome ClassifyHttp(int status, const SplitAnswer& answer) {
    const PhoneOutcome plain = Outcome(PhoneOutcomeKind::HttpAnswer, status);
    if (!answer.complete) {
        return plain;
    }
    pugi::xml_document document;
    // A body that is not well-formed XML falls back to the HTTP status.
    if (!document.load_buffer(answer.body.data(), answer.body.size())) {
        return plain;
    }
    const pugi::xml_node root = document.document_element();
    if (std::string_view(root.name()) == "CiscoIPPhoneError") {
        const auto number = ParseNumber<int>(root.attribute("Number").as_string());
        // A CiscoIPPhoneError counts at any HTTP status; one without a numeric Number attribute is
        // judged by the status alone.
        return number ? Outcome(PhoneOutcomeKind::PhoneError, *number, PhoneErrorMeaning(*number))
                      : plain;
    }
    if (status == 200 && std::string_view(root.name()) == "CiscoIPPhoneResponse") {
        return ClassifyResponse(root);
    }
    return plain;
}

}  // namespace

PhoneOutcome ClassifyPhoneAnswer(std::string_view bytes) {
    // Bytes past kAnswerByteLimit are ignored, so both parsing and the stored text work on at most
    // that many bytes.
    bytes = bytes.substr(0, kAnswerByteLimit);
    const SplitAnswer answer = Split(bytes);
    // With no status line at all, which includes empty bytes, the outcome is NoAnswer with code 0.
    PhoneOutcome outcome = answer.status ? ClassifyHttp(*answer.status, answer)
                                         : Outcome(PhoneOutcomeKind::NoAnswer, 0);
    outcome.answer = AnswerText(answer, bytes);
    return outcome;
}

bool IsCompletePhoneAnswer(std::string_view bytes) {
    const SplitAnswer answer = Split(bytes);
    if (!answer.headersComplete) {
        return false;
    }
    const bool announced = HeaderValue(answer.headers, "Content-Length").has_value() ||
                           HeaderValue(answer.headers, "Transfer-Encoding").has_value();
    // An answer that announces neither Content-Length nor chunked encoding is never complete here,
    // because only a closed connection ends it; Split, by contrast, treats such a body as
    // complete.
    return announced && answer.complete;
}

PhoneOutcome UnreachableOutcome(std::string error) {
    return Outcome(PhoneOutcomeKind::Unreachable, 0, OneLine(error, kAnswerTextLimit));
}

PhoneOutcome RefusedAddressOutcome() {
    return Outcome(PhoneOutcomeKind::RefusedAddress, 0);
}

std::string OutcomeText(const PhoneOutcome& outcome) {
    switch (outcome.kind) {
        case PhoneOutcomeKind::Delivered:
            return "delivered";
        case PhoneOutcomeKind::Rejected:
            return "rejected";
        case PhoneOutcomeKind::PhoneError:
            return "phone error " + std::to_string(outcome.code);
        case PhoneOutcomeKind::HttpAnswer:
            return "http " + std::to_string(outcome.code);
        case PhoneOutcomeKind::NoAnswer:
            return "no answer";
        case PhoneOutcomeKind::Unreachable:
            return "unreachable";
        case PhoneOutcomeKind::RefusedAddress:
            return "refused address";
    }
    // Reached only for a kind value outside the listed enumerators.
    return "no answer";
}

std::string PhoneErrorMeaning(int number) {
    switch (number) {
        case 1:
            return "parse error: the phone could not read the command";
        case 2:
            return "framing error: the phone could not frame the command";
        case 3:
            return "internal file error on the phone";
        case 4:
            return "authentication error: the phone's authentication URL did not answer "
                   "AUTHORIZED; point the phone's Authentication URL at this server's "
                   "authentication port, or fix the phone's user and password";
    }
    return "unknown phone error";
}

}  // namespace zentrana
