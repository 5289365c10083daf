/*
 * Builds the XML text of a DEVICEMANAGER command whose parameters sit as attributes on a single
 * PARAMETERS element.
 */
#include "console/mainwindow/devicecommand.h"

#include "console/client/commandxml.h"
#include "console/mainwindow/listreply.h"

namespace zentrana::console {

std::string DeviceManagerCommand(std::string_view command,
                                 const std::vector<CommandParameter>& parameters) {
    auto document = NewCommandXml(kDeviceManagerObject, command);
    auto element = document.document_element().append_child("PARAMETERS");
    for (const auto& [name, value] : parameters) {
        // The name is copied into a std::string because a string_view need not end in a null.
        // Attributes are added in list order.
        element.append_attribute(std::string(name).c_str()).set_value(value.c_str());
    }
    return CommandText(document);
}

}  // namespace zentrana::console
