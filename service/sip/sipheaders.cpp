/*
 * Parses the text of a SIP message into SipHeaderFields in two passes: HeadersOf splits the header
 * section into records with lowered, full-form names and folded lines joined, then ReadHeader
 * hands each record to a field reader (ReadVia, ReadChallenge and the tag and URI helpers) while
 * ReadFirstLine takes the method and request URI. Only the first Via header is read, the first
 * Contact entry is kept, and every Record-Route entry is collected in order. The body is cut at
 * Content-Length when that header holds a number. UriOfEntry, HostOfUri and IsLooseRoute are also
 * called on their own to take apart route and contact entries.
 */
#include "service/sip/sipheaders.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>

namespace zentrana {

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::string_view kBlanks = " \t";

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return lower;
}

// An all-blank text gives an empty view; otherwise the span from the first to the last non-blank
// character, so " a b\t" gives "a b".
std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Accepts only a whole trimmed decimal integer: "5060" gives 5060, but "", "50x" or a value beyond
// int give nullopt, because from_chars must use up the entire text and report no error.
std::optional<int> NumberOf(std::string_view text) {
    text = Trimmed(text);
    int value = 0;
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (text.empty() || error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

// The full name of a header from its compact form.
std::string FullName(std::string name) {
    // Matches lowered names only, so callers lower the name first; a name not in the table comes
    // back unchanged.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kCompact = {{
        {"v", "via"},
        {"f", "from"},
        {"t", "to"},
        {"i", "call-id"},
        {"m", "contact"},
        {"c", "content-type"},
        {"l", "content-length"},
        {"k", "supported"},
    }};
    for (const auto& [compact, full] : kCompact) {
        if (name == compact) {
            return std::string(full);
        }
    }
    return name;
}

struct Header {
    std::string name;  // lower case, full form
    std::string value;
};

// The header lines of the message, folded lines joined, and where the body starts.
std::vector<Header> HeadersOf(std::string_view text, std::size_t& bodyStart,
                              std::string_view& firstLine) {
    std::vector<Header> headers;
    std::size_t begin = 0;
    // bodyStart stays npos when no blank line ends the headers, which ReadSipHeaders takes to mean
    // there is no body.
    bodyStart = npos;
    bool first = true;
    while (begin < text.size()) {
        // A last line without '\n' runs to the end of text; the trailing '\r' is removed below so
        // both CRLF and bare LF line endings work.
        std::size_t end = text.find('\n', begin);
        if (end == npos) {
            end = text.size();
        }
        std::string_view line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t next = end + 1;
        // The first line is the request or status line and is never read as a header, even when it
        // contains a colon.
        if (first) {
            firstLine = line;
            first = false;
        } else if (line.empty()) {
            // Clamped because a blank last line without a newline makes next one past the end of
            // text.
            bodyStart = std::min(next, text.size());
            break;
        } else if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
            headers.back().value += ' ';
            headers.back().value += Trimmed(line);
        } else if (const std::size_t colon = line.find(':'); colon != npos) {
            headers.push_back({FullName(Lower(Trimmed(line.substr(0, colon)))),
                               std::string(Trimmed(line.substr(colon + 1)))});
        }
        begin = next;
    }
    return headers;
}

// The value split at commas that are outside angle brackets and quotes.
std::vector<std::string> SplitEntries(std::string_view value) {
    std::vector<std::string> entries;
    bool quoted = false;
    bool bracketed = false;
    std::size_t start = 0;
    // Runs one past the end with an implied ',' so the last entry is flushed. Quotes toggle only
    // outside brackets and brackets open only outside quotes, so `"Doe, J" <sip:a,b>` stays one
    // entry; empty entries are dropped.
    for (std::size_t i = 0; i <= value.size(); ++i) {
        const char c = i < value.size() ? value[i] : ',';
        if (c == '"' && !bracketed) {
            quoted = !quoted;
        } else if (c == '<' && !quoted) {
            bracketed = true;
        } else if (c == '>' && !quoted) {
            bracketed = false;
        } else if (c == ',' && !quoted && !bracketed) {
            const std::string_view entry = Trimmed(value.substr(start, i - start));
            if (!entry.empty()) {
                entries.emplace_back(entry);
            }
            start = i + 1;
        }
    }
    return entries;
}

// A parameter of a header value (";name=value" or ";name"), looked up without regard to case.
// found is false when the parameter is absent.
std::string ParameterOf(std::string_view value, std::string_view name, bool* found = nullptr) {
    // The search runs on a lowered copy so names match in any case; offsets in lower equal offsets
    // in value because Lower keeps the length. Each ';' starts a parameter that ends at the next
    // ';'. With ";Branch=Z9hG4bK-1;rport", "branch" gives "Z9hG4bK-1" as written and "rport" gives
    // "" with found true.
    const std::string lower = Lower(value);
    const std::string key = Lower(name);
    std::size_t at = 0;
    while ((at = lower.find(';', at)) != npos) {
        ++at;
        const std::size_t end = std::min(lower.find(';', at), lower.size());
        const std::string_view parameter = Trimmed(std::string_view(lower).substr(at, end - at));
        const std::size_t equals = parameter.find('=');
        if (Trimmed(parameter.substr(0, equals)) == key) {
            if (found) {
                *found = true;
            }
            // A bare parameter such as ";lr" counts as found with an empty value.
            if (equals == npos) {
                return {};
            }
            // The value as written, not lowered.
            const std::size_t offset = static_cast<std::size_t>(parameter.data() - lower.data());
            return std::string(
                Trimmed(value.substr(offset + equals + 1, parameter.size() - equals - 1)));
        }
    }
    if (found) {
        *found = false;
    }
    return {};
}

// The part of a name-addr after its URI: header parameters like tag.
std::string_view AfterUri(std::string_view value) {
    // Tag lookups start after the first '>' so parameters inside a bracketed URI are not taken as
    // header parameters; with no '>' the whole value is searched.
    const std::size_t close = value.find('>');
    return close == npos ? value : value.substr(close + 1);
}

void ReadVia(std::string_view value, SipHeaderFields& fields) {
    // Only the top Via counts; a header with several comma-separated Vias gives its first.
    const std::vector<std::string> entries = SplitEntries(value);
    if (entries.empty()) {
        return;
    }
    const std::string_view via = entries.front();
    // "SIP/2.0/UDP host:port;params"
    const std::size_t space = via.find_first_of(kBlanks);
    if (space == npos) {
        return;
    }
    const std::string_view rest = Trimmed(via.substr(space));
    const std::string_view sentby = Trimmed(rest.substr(0, rest.find(';')));
    const std::size_t colon = sentby.rfind(':');
    if (colon != npos && sentby.find(']') == npos) {
        fields.viahost = std::string(sentby.substr(0, colon));
        fields.viaport = NumberOf(sentby.substr(colon + 1)).value_or(0);
    } else {
        fields.viahost = std::string(sentby);
    }
    // params begins at the first ';' of rest, or is empty; ParameterOf needs that leading ';' to
    // see the first parameter. A bare ";rport" gives viarport 0.
    const std::string params(rest.substr(std::min(rest.find(';'), rest.size())));
    fields.viareceived = ParameterOf(params, "received");
    fields.viarport = NumberOf(ParameterOf(params, "rport")).value_or(0);
    fields.viabranch = ParameterOf(params, "branch");
}

// `Digest realm="x", nonce="y", qop="auth,auth-int", stale=TRUE`.
std::string ChallengeParameter(std::string_view value, std::string_view name) {
    // Parameters are read after the first "digest", found without regard to case, or from the
    // whole value. Entries split at commas outside quotes, so qop="auth,auth-int" stays one entry
    // and is returned unquoted as auth,auth-int. name must be passed in lower case.
    const std::size_t digest = Lower(value).find("digest");
    const std::string_view parameters = digest == npos ? value : value.substr(digest + 6);
    for (const std::string& entry : SplitEntries(parameters)) {
        const std::size_t equals = entry.find('=');
        if (equals == npos || Lower(Trimmed(std::string_view(entry).substr(0, equals))) != name) {
            continue;
        }
        std::string_view text = Trimmed(std::string_view(entry).substr(equals + 1));
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
            text = text.substr(1, text.size() - 2);
        }
        return std::string(text);
    }
    return {};
}

void ReadChallenge(std::string_view value, SipHeaderFields& fields) {
    fields.qop = ChallengeParameter(value, "qop");
    // Only the value true, in any case, sets stale; an absent or other value gives false.
    fields.stale = Lower(ChallengeParameter(value, "stale")) == "true";
    fields.algorithm = ChallengeParameter(value, "algorithm");
}

// viaSeen keeps later Via headers from overwriting the top one; length stays -1 until a
// Content-Length header, and also when its value is not a whole number.
void ReadHeader(const Header& header, SipHeaderFields& fields, bool& viaSeen, int& length) {
    const std::string& name = header.name;
    const std::string& value = header.value;
    if (name == "via") {
        if (!viaSeen) {
            viaSeen = true;
            ReadVia(value, fields);
        }
    } else if (name == "record-route") {
        for (std::string& entry : SplitEntries(value)) {
            fields.recordroutes.push_back(std::move(entry));
        }
    } else if (name == "contact") {
        const std::vector<std::string> entries = SplitEntries(value);
        // Only the first entry of the first Contact header that has entries is kept.
        if (fields.contacturi.empty() && !entries.empty()) {
            fields.contacturi = UriOfEntry(entries.front());
        }
    } else if (name == "from") {
        fields.fromtag = ParameterOf(AfterUri(value), "tag");
    } else if (name == "to") {
        fields.totag = ParameterOf(AfterUri(value), "tag");
    } else if (name == "content-type") {
        // Parameters such as charset are dropped and the media type lowered: "Application/SDP;
        // charset=x" gives application/sdp.
        fields.contenttype = Lower(Trimmed(value.substr(0, value.find(';'))));
    } else if (name == "content-length") {
        length = NumberOf(value).value_or(-1);
    } else if (name == "retry-after") {
        // Only the leading seconds count; anything after a ';', '(' or space is cut, so "120
        // (busy);duration=60" gives 120.
        fields.retryafter = NumberOf(value.substr(0, value.find_first_of(";( "))).value_or(-1);
    } else if (name == "www-authenticate" || name == "proxy-authenticate") {
        ReadChallenge(value, fields);
    }
}

void ReadFirstLine(std::string_view line, SipHeaderFields& fields) {
    // A status line such as "SIP/2.0 200 OK" leaves method and requesturi empty.
    if (line.starts_with("SIP/")) {
        return;
    }
    const std::size_t space = line.find(' ');
    if (space == npos) {
        return;
    }
    fields.method = std::string(line.substr(0, space));
    // Without a second space the method is set but requesturi stays empty.
    const std::size_t uriEnd = line.find(' ', space + 1);
    if (uriEnd != npos) {
        fields.requesturi = std::string(line.substr(space + 1, uriEnd - space - 1));
    }
}

}  // namespace

SipHeaderFields ReadSipHeaders(std::string_view text) {
    SipHeaderFields fields;
    std::size_t bodyStart = npos;
    std::string_view firstLine;
    bool viaSeen = false;
    int length = -1;
    for (const Header& header : HeadersOf(text, bodyStart, firstLine)) {
        ReadHeader(header, fields, viaSeen, length);
    }
    ReadFirstLine(firstLine, fields);
    if (bodyStart != npos) {
        const std::string_view body = text.substr(bodyStart);
        // With 10 body bytes and Content-Length 4 the body is the first 4; a larger Content-Length
        // is capped at what arrived, and without a valid length the whole remainder is the body.
        const std::size_t size =
            length < 0 ? body.size() : std::min(body.size(), static_cast<std::size_t>(length));
        fields.body = std::string(body.substr(0, size));
    }
    return fields;
}

std::string UriOfEntry(std::string_view entry) {
    // "<sip:a@h;lr>;tag=1" gives "sip:a@h;lr"; an unclosed bracket gives an empty string; without
    // brackets the trimmed text before the first ';' is returned.
    const std::size_t open = entry.find('<');
    if (open != npos) {
        const std::size_t close = entry.find('>', open + 1);
        return close == npos ? std::string()
                             : std::string(entry.substr(open + 1, close - open - 1));
    }
    return std::string(Trimmed(entry.substr(0, entry.find(';'))));
}

SipUriHost HostOfUri(std::string_view uri) {
    SipUriHost found;
    // No ':' means no scheme and an empty host. The host part ends at the first ';', '?' or '>',
    // user info up to the last '@' is dropped and the last ':' splits off the port, so
    // "sip:pbx;lr" gives host pbx and port 0.
    const std::size_t scheme = uri.find(':');
    if (scheme == npos) {
        return found;
    }
    std::string_view rest = uri.substr(scheme + 1);
    rest = rest.substr(0, rest.find_first_of(";?>"));
    const std::size_t at = rest.rfind('@');
    if (at != npos) {
        rest = rest.substr(at + 1);
    }
    const std::size_t colon = rest.rfind(':');
    if (colon != npos) {
        found.host = std::string(rest.substr(0, colon));
        found.port = NumberOf(rest.substr(colon + 1)).value_or(0);
    } else {
        found.host = std::string(rest);
    }
    return found;
}

bool IsLooseRoute(std::string_view entry) {
    const std::string uri = UriOfEntry(entry);
    bool found = false;
    ParameterOf(uri, "lr", &found);
    return found;
}

}  // namespace zentrana
