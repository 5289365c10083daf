/*
 * Converts a service message to ordered JSON using pugixml and nlohmann::ordered_json.
 * MessageAsJson lifts the QXOBJECT and QXCOMMAND names into top-level keys and passes every other
 * child element of the root to ElementAsJson, which recurses through the tree. The ordered JSON
 * type keeps keys and attributes in document order.
 */
#include "ctl/replyjson.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <string_view>

namespace zentrana {

namespace {

using Json = nlohmann::ordered_json;

std::string NameAttribute(const pugi::xml_node& node) {
    return node.attribute("NAME").value();
}

Json ElementAsJson(const pugi::xml_node& element) {
    Json json;
    json["element"] = element.name();
    if (element.first_attribute()) {
        Json attributes = Json::object();
        for (const pugi::xml_attribute& attribute : element.attributes()) {
            attributes[attribute.name()] = attribute.value();
        }
        json["attributes"] = std::move(attributes);
    }
    // text() reads the first text or CDATA child only, so text that follows a child element is
    // left out.
    const std::string text = element.text().get();
    if (!text.empty()) {
        json["text"] = text;
    }
    Json children = Json::array();
    for (const pugi::xml_node& child : element.children()) {
        // Only element children are converted, so comments and processing instructions are
        // skipped.
        if (child.type() == pugi::node_element) {
            children.push_back(ElementAsJson(child));
        }
    }
    if (!children.empty()) {
        json["elements"] = std::move(children);
    }
    return json;
}

}  // namespace

std::optional<std::string> MessageAsJson(std::string_view message) {
    pugi::xml_document document;
    // Parsed with pugixml's default options and encoding detection; a failed parse or a missing
    // root element both give nothing.
    if (!document.load_buffer(message.data(), message.size())) {
        return std::nullopt;
    }
    const pugi::xml_node root = document.document_element();
    if (!root) {
        return std::nullopt;
    }
    Json json;
    json["root"] = root.name();
    Json elements = Json::array();
    for (const pugi::xml_node& child : root.children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        const std::string_view name = child.name();
        if (name == "QXOBJECT") {
            json["object"] = NameAttribute(child);
        } else if (name == "QXCOMMAND") {
            json["command"] = NameAttribute(child);
        } else {
            elements.push_back(ElementAsJson(child));
        }
    }
    // Unlike the per-element keys, "elements" is always present, as an empty array when there is
    // nothing besides the object and command.
    json["elements"] = std::move(elements);
    // Text as it is: the service's texts are UTF-8 by the time they reach here.
    return json.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace zentrana
