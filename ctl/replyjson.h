#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zentrana {

// A reply or notification of the service as JSON, for scripts: the root element's name, the
// object and command names, and every further element in order as {"element": NAME,
// "attributes": {...} in document order, "text": ..., "elements": [...]}, each key present only
// when the element has one. Nothing when the message is not XML.
std::optional<std::string> MessageAsJson(std::string_view message);

}  // namespace zentrana
