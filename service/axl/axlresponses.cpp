/*
 * Turns the XML bodies of the two AXL answers into records with pugixml. Both parsers first load
 * the whole text. The device list reads every Value element in document order, and the
 * registered-device answer reads the item children of every CmDevices element.
 */
#include "service/axl/axlresponses.h"

#include <pugixml.hpp>

namespace zentrana {

namespace {

constexpr std::size_t kValuesPerDevice = 3;

// Parses the bytes as they came; the XML declaration names their encoding.
bool LoadDocument(const std::string& text, pugi::xml_document& document, std::string& error) {
    // load_buffer detects the encoding itself, so the bytes are not converted first.
    const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size());
    if (result) {
        return true;
    }
    error = std::string(result.description()) + " at offset " + std::to_string(result.offset);
    return false;
}

std::string Text(const pugi::xml_node& node) {
    return node.text().as_string();
}

TRisPortDevice ReadDeviceItem(const pugi::xml_node& item) {
    return {Text(item.child("Name")), Text(item.child("IpAddress")), Text(item.child("Status"))};
}

}  // namespace

std::optional<TCiscoAXLPhoneList> ParseDeviceList(const std::string& response) {
    pugi::xml_document document;
    std::string error;
    if (!LoadDocument(response, document, error)) {
        return std::nullopt;
    }
    pugi::xpath_node_set values = document.select_nodes("//Value");
    // sort() puts the set in document order, which the three-at-a-time grouping depends on.
    values.sort();
    // Integer division drops an incomplete group: 7 Values give 2 devices.
    const std::size_t count = values.size() / kValuesPerDevice;
    TCiscoAXLPhoneList devices;
    devices.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        TCiscoAXLPhoneRec& device = devices.emplace_back();
        device.name = Text(values[kValuesPerDevice * i].node());
        device.description = Text(values[kValuesPerDevice * i + 1].node());
        device.devicepool = Text(values[kValuesPerDevice * i + 2].node());
    }
    return devices;
}

TRisPortAnswer ParseRegisteredDevices(const std::string& response) {
    TRisPortAnswer answer;
    pugi::xml_document document;
    if (!LoadDocument(response, document, answer.error)) {
        return answer;
    }
    pugi::xpath_node_set deviceLists = document.select_nodes("//CmDevices");
    deviceLists.sort();
    if (deviceLists.empty()) {
        answer.error = "No CmDevices element in the response";
        return answer;
    }
    for (const pugi::xpath_node& list : deviceLists) {
        // Only direct item children count. A missing Name, IpAddress or Status child reads as an
        // empty string.
        for (const pugi::xml_node& item : list.node().children("item")) {
            answer.devices.push_back(ReadDeviceItem(item));
        }
    }
    answer.parsed = true;
    return answer;
}

}  // namespace zentrana
