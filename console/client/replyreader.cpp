/*
 * Parses a service reply once into a shared pugixml document and reads its parts by element and
 * attribute position rather than by name. Read checks the root and the first two elements against
 * the expected object and command. The accessors then take the payload at element 2 and list items
 * from element 3 on. A document that fails to parse still yields a Reply, whose lookups return
 * null nodes, empty strings or nothing.
 */
#include "console/client/replyreader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

namespace zentrana::console {

namespace {

// Counts only element children, so text, comments and processing instructions between elements do
// not shift positions. Returns a null node when there are no more than position elements.
pugi::xml_node NthChildElement(pugi::xml_node parent, std::size_t position) {
    std::size_t index = 0;
    for (pugi::xml_node child : parent.children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        if (index++ == position) {
            return child;
        }
    }
    return {};
}

// Strips spaces, tabs and line ends at both ends, e.g. " 12\n" gives "12". Text made only of these
// becomes empty.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<int> ParseWholeNumber(std::string_view text) {
    // std::from_chars takes no leading '+', so it is removed here. "+-5" is refused rather than
    // read as -5, and a lone "+" ends up empty and fails below.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "12a" fails. A value outside int's range fails too.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<bool> ParseBoolean(std::string_view text) {
    const auto equalsIgnoringCase = [text](std::string_view word) {
        return text.size() == word.size() &&
               std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
                   // Only the text's letters are lowered, so the words compared must be lower
                   // case.
                   return std::tolower(static_cast<unsigned char>(a)) == b;
               });
    };
    if (equalsIgnoringCase("true")) {
        return true;
    }
    if (equalsIgnoringCase("false")) {
        return false;
    }
    // Any other text falls back to a number: "0" gives false, "-3" true, "yes" nothing.
    if (const auto number = ParseWholeNumber(text)) {
        return *number != 0;
    }
    return std::nullopt;
}

Reply Reply::Read(std::string_view text, std::string_view object, std::string_view command) {
    Reply reply;
    // Created even when parsing fails, so Child never meets a null document after Read. Copies of
    // the Reply share it, which keeps the nodes they hand out valid.
    reply.document_ = std::make_shared<pugi::xml_document>();
    if (!reply.document_->load_buffer(text.data(), text.size())) {
        return reply;
    }
    const pugi::xml_node root = reply.document_->document_element();
    // Compares the first attribute of elements 0 and 1, whatever its name. A failed parse leaves
    // replyTo_ false.
    reply.replyTo_ = std::string_view(root.name()) == "QXAPPSERVER" &&
                     Attribute(reply.Child(0), 0) == object &&
                     Attribute(reply.Child(1), 0) == command;
    return reply;
}

pugi::xml_node Reply::Child(std::size_t position) const {
    if (!document_) {
        return {};
    }
    return NthChildElement(document_->document_element(), position);
}

bool Reply::IsError() const {
    return Status() == "E";
}

std::string Reply::Status() const {
    return Attribute(Payload(), 0);
}

std::string Reply::Code() const {
    return Attribute(Payload(), 1);
}

std::string Reply::Message() const {
    return Attribute(Payload(), 2);
}

pugi::xml_node Reply::Payload() const {
    return Child(2);
}

std::optional<int> Reply::ItemCount() const {
    const pugi::xml_node payload = Payload();
    if (!payload) {
        return std::nullopt;
    }
    return ParseWholeNumber(Trimmed(payload.child_value()));
}

std::vector<pugi::xml_node> Reply::Items() const {
    std::vector<pugi::xml_node> items;
    // Collects consecutive elements from position 3 up to the first missing one. A reply with
    // three or fewer elements gives an empty vector.
    for (std::size_t position = 3;; ++position) {
        const pugi::xml_node item = Child(position);
        if (!item) {
            break;
        }
        items.push_back(item);
    }
    return items;
}

std::string Reply::Attribute(pugi::xml_node node, std::size_t position) {
    std::size_t index = 0;
    for (pugi::xml_attribute attribute : node.attributes()) {
        if (index++ == position) {
            return attribute.value();
        }
    }
    return {};
}

}  // namespace zentrana::console
