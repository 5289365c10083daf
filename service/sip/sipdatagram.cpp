/*
 * Prepares received datagrams for the log and judges whether one is complete enough to handle as
 * SIP.
 */
#include "service/sip/sipdatagram.h"

namespace zentrana {

namespace {

constexpr std::string_view kEndOfHeaders = "\r\n\r\n";

bool Loggable(unsigned char c) {
    return c == '\r' || c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7f);
}

}  // namespace

std::string LoggableText(std::string_view datagram, std::size_t maxlength) {
    // substr clamps maxlength to the datagram's size; the reserve leaves room for the "..."
    // marker.
    const std::string_view kept = datagram.substr(0, maxlength);
    std::string text;
    text.reserve(kept.size() + 3);
    for (const char c : kept) {
        text.push_back(Loggable(static_cast<unsigned char>(c)) ? c : '?');
    }
    if (datagram.size() > maxlength) {
        text += "...";
    }
    return text;
}

std::optional<std::string> MalformedReason(std::string_view datagram, const TSIPResponse& parsed) {
    const std::size_t headersEnd = datagram.find(kEndOfHeaders);
    if (headersEnd == std::string_view::npos) {
        return "no end of headers";
    }
    if (parsed.cseqline.empty() || parsed.command.empty()) {
        return "no CSeq method";
    }
    // The body is everything after the first blank line. For example, a 120-byte datagram whose
    // headers end at offset 96 has 120 - 96 - 4 = 20 body bytes, so a Content-Length of 21 is
    // refused, and so is a negative one.
    const std::size_t bodyLength = datagram.size() - headersEnd - kEndOfHeaders.size();
    if (parsed.contentlength < 0 || static_cast<std::size_t>(parsed.contentlength) > bodyLength) {
        return "Content-Length beyond the datagram";
    }
    return std::nullopt;
}

}  // namespace zentrana
