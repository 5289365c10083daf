#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zentrana {

// Request texts quoted in log lines are cut after this many characters.
inline constexpr std::size_t kLoggedRequestLimit = 2000;

// The request text as it may stand in a log line: element and attribute names as sent, every
// attribute value masked except the object and command names, and no more than
// kLoggedRequestLimit characters of it, followed by a note of how many were left out.
// Consoles send parameters by position (P1...Pn), so no attribute name tells which value is a
// password; masking every value is the only way none reaches the log. Time and memory are
// linear in the length of the text, whatever its shape.
std::string WithoutPasswords(std::string_view xml);

}  // namespace zentrana
