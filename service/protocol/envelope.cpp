/*
 * Writes the XML pieces of console replies as plain text, escaping only the values that come from
 * outside, and pulls the content back out of a serialized RESPONSE document. Roots, the attribute
 * name given to StatusError and reply bodies are inserted verbatim, so the caller must supply
 * well-formed markup for them.
 */
#include "service/protocol/envelope.h"

#include <sstream>

namespace zentrana {

// Apostrophes are left as they are, since every value built here is double-quoted; all other
// bytes, control characters included, pass through unchanged.
std::string XmlEscapeAttribute(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string StatusError(int code, std::string_view message) {
    return StatusError(code, "MESSAGE", message);
}

std::string StatusError(int code, std::string_view attribute, std::string_view message) {
    // Example: StatusError(3, "MESSAGE", "a"b") gives <STATUS OSTATUS="E" CODE="3"
    // MESSAGE="a&quot;b"></STATUS>.
    std::string status = "<STATUS OSTATUS=\"E\" CODE=\"" + std::to_string(code) + "\" ";
    status.append(attribute);
    status += "=\"" + XmlEscapeAttribute(message) + "\"></STATUS>";
    return status;
}

namespace {
std::string Envelope(std::string_view root, std::string_view object, std::string_view command,
                     std::string_view body) {
    std::string text;
    text.reserve(body.size() + 128);
    text += "<";
    text += root;
    text += "><QXOBJECT NAME=\"" + XmlEscapeAttribute(object) + "\"></QXOBJECT>";
    text += "<QXCOMMAND NAME=\"" + XmlEscapeAttribute(command) + "\"></QXCOMMAND>";
    text += body;
    text += "</";
    text += root;
    text += ">";
    return text;
}
}  // namespace

std::string BuildReply(std::string_view object, std::string_view command, std::string_view body) {
    return Envelope("QXAPPSERVER", object, command, body);
}

std::string BuildNotification(std::string_view object, std::string_view command) {
    return Envelope("QXMESSAGE", object, command, "");
}

std::string ExtractResponseContent(std::string_view document) {
    // Takes the text between the end of the first RESPONSE start tag and the last "</RESPONSE";
    // for <RESPONSE A="1"><X/></RESPONSE> that is <X/>. Any missing piece gives an empty text.
    const std::size_t rootName = document.find("RESPONSE");
    if (rootName == std::string_view::npos) {
        return {};
    }
    const std::size_t startTagEnd = document.find('>', rootName);
    if (startTagEnd == std::string_view::npos || document[startTagEnd - 1] == '/') {
        return {};  // <RESPONSE/>: no content
    }
    const std::size_t endTag = document.rfind("</RESPONSE");
    if (endTag == std::string_view::npos || endTag <= startTagEnd) {
        return {};
    }
    return std::string(document.substr(startTagEnd + 1, endTag - startTagEnd - 1));
}

std::string ResponseContent(const pugi::xml_document& document) {
    std::ostringstream text;
    // Raw format keeps indentation and line breaks out of the extracted content.
    document.save(text, "", pugi::format_raw | pugi::format_no_declaration);
    return ExtractResponseContent(text.str());
}

// For a"b it returns a""b.
std::string DoubleQuotes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        out.push_back(c);
        if (c == '"') {
            out.push_back('"');
        }
    }
    return out;
}

}  // namespace zentrana
