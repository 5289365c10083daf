#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace zentrana::console {

// <QXAPPCLIENT><QXOBJECTCOUNT NAME=object/><QXCOMMAND NAME=command/></QXAPPCLIENT>; the caller
// adds the PARAMETERS element (and any further elements) to the root.
pugi::xml_document NewCommandXml(std::string_view object, std::string_view command);

// The text from the "<" that opens QXAPPCLIENT to the end (drops an XML declaration); the text
// unchanged when it holds no QXAPPCLIENT element.
std::string StripToEnvelope(std::string_view text);

// The document written without indentation and stripped to its envelope, ready to send.
std::string CommandText(const pugi::xml_document& doc);

}  // namespace zentrana::console
