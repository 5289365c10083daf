#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "service/appserver/qxrequest.h"

namespace zentrana {

// A signed decimal integer, or nothing when the text is not one.
std::optional<int> ParseInteger(std::string_view text);

// Parameter k as an integer; nothing when it is not one (the handler answers its own error).
std::optional<int> IntegerParameter(const QxRequest& request, std::size_t k);
// Parameter k as an integer; a text that is not one ends the command with no reply.
int RequiredIntegerParameter(const QxRequest& request, std::size_t k);
// Parameter k as "True"/"False" in any case or a number; anything else ends the command.
bool RequiredBooleanParameter(const QxRequest& request, std::size_t k);

}  // namespace zentrana
