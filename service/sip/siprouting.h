#pragma once

#include <asio/ip/udp.hpp>

#include "service/sip/sipdialog.h"
#include "service/sip/sipheaders.h"
#include "service/sip/sipmessage.h"

namespace zentrana {

// Where the answer to a request goes (RFC 3261 18.2.2 with RFC 3581): to the address it came
// from — what the top Via's received parameter names — and to the port its Via asks for: the
// port it came from when the Via carries a bare rport, the rport value when it carries one,
// else the Via's sent-by port, else 5060. Answering the source address rather than a written
// host keeps a forged Via from aiming our answers at someone else.
asio::ip::udp::endpoint ReplyDestination(const TSIPResponse& request,
                                         const asio::ip::udp::endpoint& source);

// Where a request inside the dialog goes: the first entry of its route set (loose routing),
// else the caller's Contact. Port 0 means the URI names none (5060).
SipUriHost NextHopOf(const SipDialog& dialog);

}  // namespace zentrana
