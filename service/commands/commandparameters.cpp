/*
 * Turns request parameters into typed values so that handlers can choose their own error reply.
 * Integers go through std::from_chars, and booleans go through ReadBooleanText, whose RequestError
 * becomes an empty optional. ReadElements walks sibling elements once from a given child and
 * collects a fixed number of attributes from each by position.
 */
#include "service/commands/commandparameters.h"

#include <charconv>

#include "service/commands/mainfunctions.h"

namespace zentrana {

std::optional<int> ParseInteger(std::string_view text) {
    // std::from_chars takes no leading '+', so it is stripped here and "+5" gives 5; a lone "+"
    // leaves empty text, which is refused below.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text, a value outside int range, or trailing characters such as "12a" all give nothing
    // instead of a partial number.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> IntegerParameter(const QxRequest& request, std::size_t k) {
    return ParseInteger(request.Parameter(k));
}

std::optional<int> IntegerParameterIn(const QxRequest& request, std::size_t k,
                                      bool (*accepted)(int)) {
    const auto value = IntegerParameter(request, k);
    if (!value || !accepted(*value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<bool> BooleanParameter(const QxRequest& request, std::size_t k) {
    const std::string text = request.Parameter(k);
    try {
        // ReadBooleanText throws for text it cannot read; catching here turns that into an empty
        // optional for the caller.
        return ReadBooleanText(text);
    } catch (const RequestError&) {
        return std::nullopt;
    }
}

namespace {

std::vector<std::string> FirstAttributes(pugi::xml_node element, std::size_t attributes) {
    std::vector<std::string> values;
    values.reserve(attributes);
    pugi::xml_attribute attribute = element.first_attribute();
    // Past the last attribute pugixml hands back a null attribute, whose value() is "" and whose
    // next_attribute() stays null, so missing attributes come out as empty strings.
    for (std::size_t k = 0; k < attributes; ++k) {
        values.emplace_back(attribute.value());
        attribute = attribute.next_attribute();
    }
    return values;
}

// Skips text, comment and other non-element siblings, and returns a null node when no element
// follows.
pugi::xml_node NextElement(pugi::xml_node node) {
    do {
        node = node.next_sibling();
    } while (node && node.type() != pugi::node_element);
    return node;
}

}  // namespace

std::vector<std::vector<std::string>> ReadElements(const QxRequest& request, std::size_t first,
                                                   std::size_t count, std::size_t attributes) {
    std::vector<std::vector<std::string>> elements;
    // Returns before request.Child(first) is read, so a zero count needs no child at that index.
    if (count == 0) {
        return elements;
    }
    pugi::xml_node element = request.Child(first);
    for (std::size_t i = 0; i < count; ++i, element = NextElement(element)) {
        if (!element) {
            // The message gives the absolute child index, e.g. first 2 with a second element
            // missing reports element 3.
            throw RequestError("the request has no element " + std::to_string(first + i));
        }
        elements.push_back(FirstAttributes(element, attributes));
    }
    return elements;
}

}  // namespace zentrana
