#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace zentrana {

// The first frame on every accepted console connection.
inline constexpr std::string_view kWelcome =
    "<QXSERVER><QXOBJECT NAME=\"WELCOME\"></QXOBJECT><QXCOMMAND NAME=\"WELCOME\"></QXCOMMAND>"
    "<VERSION NUMBER=\"3.0\" ID=\"QXTRL\" AUTHORIZED=\"TRUE\"></VERSION></QXSERVER>";

inline constexpr std::string_view kStatusOk = "<STATUS OSTATUS=\"0\"></STATUS>";

// Escapes the characters that cannot stand inside a double-quoted attribute value.
std::string XmlEscapeAttribute(std::string_view text);

// <STATUS OSTATUS="E" CODE="code" MESSAGE="message"></STATUS>
std::string StatusError(int code, std::string_view message);
// The same with another name for the third attribute (a few codes use ERROR).
std::string StatusError(int code, std::string_view attribute, std::string_view message);

// The reply envelope around a handler's body. Object and command names are escaped, so the
// reply stays well-formed whatever the request carried.
std::string BuildReply(std::string_view object, std::string_view command, std::string_view body);
// An unsolicited message to the console.
std::string BuildNotification(std::string_view object, std::string_view command);

// Content of the root element of a serialized document (the root being RESPONSE). Not cut at
// any length: a cut body would be XML that no console can read.
std::string ExtractResponseContent(std::string_view document);
// Serializes a document whose root is RESPONSE and returns the content of that root.
std::string ResponseContent(const pugi::xml_document& document);

// Doubles every double-quote character.
std::string DoubleQuotes(std::string_view text);

}  // namespace zentrana
