#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zentrana {

// The caller of an INVITE: the user part of its From line (between the first "sip:" in any
// letter case and the next "@"), in upper case; empty when the line has none.
std::string CallerOf(std::string_view fromline);

// A caller may page when every caller may, or when it is one of the allowed extensions,
// compared without regard to letter case.
bool IsAllowedCaller(std::string_view caller, const std::vector<std::string>& allowed,
                     bool allowall);

}  // namespace zentrana
