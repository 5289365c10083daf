/*
 * Parses one console message with pugixml and reads its parts by position. The constructor keeps
 * the text and its parsed document together and rejects text that cannot be read. Child counts
 * element children only, and Attribute goes through Child, so a missing child throws while a
 * missing attribute gives an empty text.
 */
#include "service/protocol/qxrequest.h"

namespace zentrana {

namespace {

// Indices 0, 1 and 2 are the object, command and parameter children, so the message names which of
// them is missing.
std::string MissingChildMessage(std::size_t n) {
    switch (n) {
        case 0:
            return "the request names no object";
        case 1:
            return "the request names no command";
        case 2:
            return "the request carries no parameters";
        default:
            return "the request has no element " + std::to_string(n);
    }
}

}  // namespace

QxRequest::QxRequest(std::string text) : text_(std::move(text)) {
    const pugi::xml_parse_result result =
        document_.load_buffer(text_.data(), text_.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        throw RequestError(std::string(result.description()) + " at offset " +
                           std::to_string(result.offset));
    }
    if (!document_.document_element()) {
        throw RequestError("No root element");
    }
}

std::string QxRequest::RootName() const {
    return document_.document_element().name();
}

std::size_t QxRequest::ChildCount() const {
    std::size_t count = 0;
    for (pugi::xml_node child = document_.document_element().first_child(); child;
         child = child.next_sibling()) {
        // Text, comment and other non-element nodes between children are not counted, matching the
        // numbering that Child uses.
        if (child.type() == pugi::node_element) {
            ++count;
        }
    }
    return count;
}

pugi::xml_node QxRequest::Child(std::size_t n) const {
    std::size_t index = 0;
    for (pugi::xml_node child = document_.document_element().first_child(); child;
         child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        if (index++ == n) {
            return child;
        }
    }
    throw RequestError(MissingChildMessage(n));
}

std::string QxRequest::Attribute(std::size_t child, std::size_t k) const {
    std::size_t index = 0;
    for (pugi::xml_attribute attribute = Child(child).first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        if (index++ == k) {
            return attribute.value();
        }
    }
    // An attribute that is present but empty reads the same as a missing one.
    return {};
}

}  // namespace zentrana
