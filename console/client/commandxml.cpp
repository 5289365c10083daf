/*
 * Builds client command documents with pugixml and turns them into the text sent to the service.
 * CommandText writes the document raw, and StripToEnvelope cuts anything before the QXAPPCLIENT
 * root.
 */
#include "console/client/commandxml.h"

#include <sstream>

namespace zentrana::console {

pugi::xml_document NewCommandXml(std::string_view object, std::string_view command) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("QXAPPCLIENT");
    root.append_child("QXOBJECTCOUNT")
        .append_attribute("NAME")
        .set_value(std::string(object).c_str());
    root.append_child("QXCOMMAND").append_attribute("NAME").set_value(std::string(command).c_str());
    return doc;
}

std::string StripToEnvelope(std::string_view text) {
    const std::size_t start = text.find("<QXAPPCLIENT");
    if (start == std::string_view::npos) {
        return std::string(text);
    }
    return std::string(text.substr(start));
}

std::string CommandText(const pugi::xml_document& doc) {
    std::ostringstream text;
    // pugixml's save writes an XML declaration with these flags, which StripToEnvelope then
    // removes.
    doc.save(text, "", pugi::format_raw);
    return StripToEnvelope(text.str());
}

}  // namespace zentrana::console
