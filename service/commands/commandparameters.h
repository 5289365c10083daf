#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/protocol/qxrequest.h"

namespace zentrana {

// A signed decimal integer, or nothing when the text is not one.
std::optional<int> ParseInteger(std::string_view text);

// Parameter k as an integer; nothing when it is not one (the handler answers its own error).
std::optional<int> IntegerParameter(const QxRequest& request, std::size_t k);
// Parameter k as an integer that accepted allows; nothing when it is none or out of range.
std::optional<int> IntegerParameterIn(const QxRequest& request, std::size_t k,
                                      bool (*accepted)(int));
// Parameter k as "True"/"False" in any case or a number; nothing for any other text.
std::optional<bool> BooleanParameter(const QxRequest& request, std::size_t k);

// The first `attributes` attributes (by position; missing ones empty) of `count` elements from
// child `first` on, read in one walk however many there are. Throws RequestError when fewer
// elements follow.
std::vector<std::vector<std::string>> ReadElements(const QxRequest& request, std::size_t first,
                                                   std::size_t count, std::size_t attributes);

}  // namespace zentrana
