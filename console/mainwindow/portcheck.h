#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zentrana::console {

inline constexpr std::string_view kPortNotNumberWarning =
    "Invalid port number. Port should be a number value.";
inline constexpr std::string_view kPortOutOfRangeWarning =
    "Invalid port number. Port number should be between 1 and 65536.";

// The port typed into the authentication or SIP area, or the warning that refuses it. 65536 is
// accepted on purpose: the service has the last word on the range it can use.
struct PortCheck {
    std::optional<int> port;
    std::string warning;
};
PortCheck CheckPortText(std::string_view text);

}  // namespace zentrana::console
