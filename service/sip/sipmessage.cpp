#include "service/sip/sipmessage.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>

#include "service/host/qxlogging.h"

namespace zentrana {

namespace {

constexpr std::size_t npos = std::string_view::npos;

char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperCopy(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = UpperAscii(c);
    }
    return upper;
}

// The text from `begin` up to `end`; empty when either end is missing or they are out of order,
// which is how a value without its closing delimiter comes out.
std::string_view Slice(std::string_view text, std::size_t begin, std::size_t end) {
    if (begin == npos || end == npos || begin > end || end > text.size()) {
        return {};
    }
    return text.substr(begin, end - begin);
}

// The whole text must be a decimal integer that fits; blanks around it are allowed, as SIP
// allows them around a header value (sipp, for one, pads Content-Length).
std::optional<int> NumberOf(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    text = first == npos ? std::string_view{} : text.substr(first);
    text = text.substr(0, text.find_last_not_of(" \t") + 1);
    int value = 0;
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (text.empty() || error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

int NumberOr(std::string_view text, int fallback) {
    return NumberOf(text).value_or(fallback);
}

std::size_t After(std::size_t at, std::size_t length) {
    return at == npos ? npos : at + length;
}

// The received text together with its upper-case copy: headers are looked up in the copy,
// values are mostly copied from the text as received, at the same positions.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text), upper_(UpperCopy(text)) {}

    std::string_view Text() const { return text_; }
    std::string_view Upper() const { return upper_; }

    // The first occurrence of `key` anywhere in the message, without regard to case.
    std::size_t Find(std::string_view key, std::size_t from = 0) const {
        return from == npos ? npos : Upper().find(key, from);
    }

    std::size_t NextCr(std::size_t from) const {
        return from == npos ? npos : text_.find('\r', from);
    }

    std::string_view UpToCr(std::size_t begin) const { return Slice(text_, begin, NextCr(begin)); }

    // From the header name up to the end of its line.
    std::string_view LineOf(std::string_view key) const { return UpToCr(Find(key)); }

    // What follows the header name and `skip` more characters, up to the end of the line.
    std::string_view ValueAfter(std::string_view key, std::size_t skip) const {
        return UpToCr(After(Find(key), key.size() + skip));
    }

    // The same, in upper case.
    std::string_view UpperValueAfter(std::string_view key, std::size_t skip) const {
        const std::size_t begin = After(Find(key), key.size() + skip);
        return Slice(upper_, begin, NextCr(begin));
    }

    // The text between the first double quote after `key` and the next one.
    std::string_view Quoted(std::string_view key) const {
        const std::size_t open = text_.find('"', After(Find(key), key.size()));
        const std::size_t begin = After(open, 1);
        return Slice(text_, begin, begin == npos ? npos : text_.find('"', begin));
    }

  private:
    std::string_view text_;
    std::string upper_;
};

// The text between the first and the second space of the message.
int StatusOf(const Scanner& message) {
    const std::string_view text = message.Text();
    const std::size_t first = text.find(' ');
    const std::size_t begin = After(first, 1);
    const std::size_t second = begin == npos ? npos : text.find(' ', begin);
    return NumberOr(Slice(text, begin, second), 0);
}

// "CSeq: 2 REGISTER": the number between the two spaces after the name, then the method in
// upper case up to the end of the line.
void ReadCSeq(const Scanner& message, TSIPResponse& fields) {
    const std::string_view text = message.Text();
    const std::size_t first = text.find(' ', After(message.Find("CSEQ"), 4));
    const std::size_t begin = After(first, 1);
    const std::size_t second = begin == npos ? npos : text.find(' ', begin);
    fields.cseq = NumberOr(Slice(text, begin, second), 0);
    const std::size_t method = After(second, 1);
    fields.command = std::string(Slice(message.Upper(), method, message.NextCr(method)));
}

// The branch ends at the nearer of the next ";" and the end of the line.
std::string_view BranchOf(const Scanner& message) {
    const std::string_view text = message.Text();
    const std::size_t begin = After(message.Find("BRANCH="), 7);
    if (begin == npos || begin > text.size()) {
        return {};
    }
    const std::size_t end = std::min(text.find(';', begin), text.find('\r', begin));
    return Slice(text, begin, end);
}

// Everything after "tag=" (exactly in lower case) up to the end of the line.
std::string_view TagOf(std::string_view value) {
    const std::size_t at = value.find("tag=");
    return at == npos ? std::string_view() : value.substr(at + 4);
}

std::string_view RecordRouteOf(const Scanner& message) {
    const std::string_view text = message.Text();
    const std::size_t header = message.Find("RECORD-ROUTE:");
    const std::size_t open = header == npos ? npos : text.find('<', header);
    const std::size_t close = After(open, 1) == npos ? npos : text.find('>', open + 1);
    return Slice(text, open, After(close, 1));
}

// "Contact: <sip:2000@10.0.0.1:5060;transport=udp>": the URI up to the nearer of ">" and ";",
// and its host and port when it names both a user and a port.
void ReadContact(const Scanner& message, TSIPResponse& fields) {
    const std::string_view line = message.LineOf("CONTACT:");
    fields.contactline = std::string(line);
    const std::size_t open = line.find('<');
    if (open == npos) {
        return;
    }
    const std::size_t begin = open + 1;
    const std::size_t end = std::min(line.find('>', begin), line.find(';', begin));
    const std::string_view contact = Slice(line, begin, end);
    fields.contact = std::string(contact);
    const std::size_t at = contact.find('@');
    const std::size_t colon = at == npos ? npos : contact.find(':', at + 1);
    if (colon == npos) {
        return;
    }
    fields.contacthost = std::string(contact.substr(at + 1, colon - at - 1));
    fields.contactport = NumberOr(contact.substr(colon + 1), 0);
}

// The rport parameter of a request's Via runs up to the next ";" or the end of the line; a
// bare ";rport" carries no value.
void ReadRport(std::string_view upperVia, TSIPResponse& fields) {
    const std::size_t key = upperVia.find("RPORT=");
    if (key == npos) {
        return;
    }
    const std::string_view rest = upperVia.substr(key + 6);
    const std::optional<int> port = NumberOf(rest.substr(0, rest.find(';')));
    if (!port) {
        WriteLog("SIPUDPThread: Unable to parse rport");
        return;
    }
    fields.rport = *port;
    WriteLog("rport specified: " + std::to_string(*port));
}

// "Via" or "Via :" at the start of a header line (compact "v:" is not understood).
bool IsViaHeader(std::string_view upperLine) {
    if (upperLine.substr(0, 3) != "VIA") {
        return false;
    }
    const std::size_t colon = upperLine.find_first_not_of(" \t", 3);
    return colon != npos && upperLine[colon] == ':';
}

// Every further Via header line of the header section after the first Via line, in order. Each
// line is visited once, so the cost stays linear in the length of the message.
void ReadFurtherVias(const Scanner& message, std::size_t firstViaEnd, TSIPResponse& fields) {
    const std::string_view text = message.Text();
    const std::size_t headersEnd = text.find("\r\n\r\n");
    for (std::size_t lineEnd = firstViaEnd; lineEnd < headersEnd;) {
        std::size_t begin = lineEnd + 1;
        if (begin < text.size() && text[begin] == '\n') {
            ++begin;
        }
        const std::size_t end = message.NextCr(begin);
        if (end == npos) {
            return;
        }
        if (IsViaHeader(message.Upper().substr(begin, end - begin))) {
            fields.vialines.emplace_back(text.substr(begin, end - begin));
        }
        lineEnd = end;
    }
}

// Only a request's Via is read: its first line, its rport and the Via lines after it.
void ReadVia(const Scanner& message, TSIPResponse& fields) {
    const std::size_t begin = message.Find("VIA");
    const std::size_t end = message.NextCr(begin);
    if (begin == npos || end == npos) {
        return;
    }
    fields.vialine = std::string(message.Text().substr(begin, end - begin));
    fields.vialines.push_back(fields.vialine);
    ReadRport(message.Upper().substr(begin, end - begin), fields);
    ReadFurtherVias(message, end, fields);
}

// "m=audio 24580/2 RTP/AVP 0": the port and the optional port count up to the next space. A
// port that is not a number leaves both unread.
void ReadAudioPort(const Scanner& message, TSIPResponse& fields) {
    const std::string_view text = message.Text();
    const std::size_t begin = After(message.Find("M=AUDIO"), 8);
    const std::size_t space = (begin == npos || begin > text.size()) ? npos : text.find(' ', begin);
    const std::string_view value = Slice(text, begin, space);
    const std::size_t slash = value.find('/');
    const std::optional<int> port = NumberOf(value.substr(0, slash));
    if (!port) {
        return;
    }
    fields.rtpport = *port;
    fields.rtpportcnt = slash == npos ? 1 : NumberOr(value.substr(slash + 1), 1);
}

bool CarriesOffer(const TSIPResponse& fields) {
    return fields.contentlength > 0 && (fields.command == "INVITE" || fields.command == "ACK");
}

}  // namespace

TSIPResponse ParseSIPMessage(std::string_view text) {
    const Scanner message(text);
    TSIPResponse fields;
    fields.statuscode = StatusOf(message);
    ReadCSeq(message, fields);
    fields.nonce = std::string(message.Quoted("NONCE="));
    fields.useragent = std::string(message.UpperValueAfter("USER-AGENT:", 1));
    fields.branch = std::string(BranchOf(message));
    const std::string_view from = message.ValueAfter("FROM:", 1);
    fields.fromtag = std::string(TagOf(from));
    fields.sourcetag = fields.fromtag;
    const std::string_view to = message.ValueAfter("TO:", 1);
    fields.totag = std::string(TagOf(to));
    fields.cseqline = std::string(message.LineOf("CSEQ:"));
    fields.recordroute = std::string(RecordRouteOf(message));
    ReadContact(message, fields);
    fields.fromline = std::string(message.LineOf("FROM:"));
    if (fields.statuscode == 0) {
        ReadVia(message, fields);
    }
    fields.ztserver = std::string(message.ValueAfter("C=IN IP4 ", 0));
    fields.toline = std::string(message.LineOf("TO:"));
    fields.callidline = std::string(message.LineOf("CALL-ID:"));
    fields.callid = std::string(message.ValueAfter("CALL-ID:", 1));
    fields.realm = std::string(message.Quoted("REALM="));
    fields.opaque = std::string(message.Quoted("OPAQUE="));
    if (message.Find("EXPIRES=") != npos) {
        fields.expires = NumberOr(message.ValueAfter("EXPIRES=", 0), 300);
    }
    fields.contentlength = NumberOr(message.ValueAfter("CONTENT-LENGTH:", 1), 0);
    if (CarriesOffer(fields)) {
        ReadAudioPort(message, fields);
    }
    fields.headers = ReadSipHeaders(text);
    return fields;
}

TCommand CommandOf(std::string_view method) {
    static constexpr std::array<std::pair<std::string_view, TCommand>, 7> kMethods = {{
        {"ACK", TCommand::cAck},
        {"REGISTER", TCommand::cRegister},
        {"SUBSCRIBE", TCommand::cSubscribe},
        {"INVITE", TCommand::cInvite},
        {"BYE", TCommand::cBye},
        {"OPTIONS", TCommand::cOptions},
        {"NOTIFY", TCommand::cNotify},
    }};
    const std::string upper = UpperCopy(method);
    for (const auto& [name, command] : kMethods) {
        if (upper == name) {
            return command;
        }
    }
    return TCommand::cNone;
}

}  // namespace zentrana
