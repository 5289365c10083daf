#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "service/sip/sipmessage.h"

namespace zentrana {

// A received datagram as it may go into the log: at most maxlength characters, and every byte
// that is neither printable ASCII nor a line break or tab shown as '?', so that junk neither
// floods nor garbles the log.
inline constexpr std::size_t kLoggedDatagramLength = 2000;
std::string LoggableText(std::string_view datagram, std::size_t maxlength = kLoggedDatagramLength);

// Why a received datagram cannot be handled as a SIP message (no end of its headers, no CSeq
// method, a Content-Length beyond the datagram), or nullopt when it can.
std::optional<std::string> MalformedReason(std::string_view datagram, const TSIPResponse& parsed);

}  // namespace zentrana
