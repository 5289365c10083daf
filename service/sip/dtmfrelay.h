#pragma once

#include <optional>
#include <string_view>

namespace zentrana {

// The key of a SIP INFO body of type application/dtmf-relay ("Signal=5\r\nDuration=160"), as
// phones that send keys out of band write it: '0'-'9', '*', '#', 'A'-'D', or the event numbers
// 10 and 11 for '*' and '#'. nullopt when the body names no key.
std::optional<char> DtmfRelayKey(std::string_view body);

}  // namespace zentrana
