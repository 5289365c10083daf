#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/sip/sipheaders.h"

namespace zentrana {

// The SIP method of a message, taken from its CSeq line, so a response carries the method of
// the request it answers.
enum class TCommand {
    cRegister,
    cSubscribe,
    cNotify,
    cInvite,
    cBye,
    cOptions,
    cNone,
    cCancel,
    cAck
};

// The fields of one received datagram. The parser looks for fixed header names anywhere in the
// message (without regard to case) and copies text up to fixed delimiters; a header that is
// absent leaves its field at the value given here.
struct TSIPResponse {
    int statuscode = 0;
    int cseq = 0;
    std::string command;
    std::string useragent;
    std::string nonce;
    std::string branch;
    std::string totag;
    std::string fromtag;
    std::string contactline;
    std::string contact;
    std::string contacthost;
    std::string recordroute;
    int contactport = 0;
    std::string fromline;
    std::string toline;
    std::string cseqline;
    std::string callidline;
    std::string callid;
    int contentlength = 0;
    int rtpport = -1;
    int rtpportcnt = -1;
    std::string sourcetag;
    // The first Via line of a request.
    std::string vialine;
    std::string realm;
    std::string opaque;
    std::string ztserver;
    int expires = 0;
    int rport = -1;
    // Every Via line of a request, in order (the first one is vialine), so that an answer can
    // carry them all.
    std::vector<std::string> vialines;
    // The same message read header by header, for dialogs, transactions and routing.
    SipHeaderFields headers;
};

// Never throws and never rejects a message: what cannot be read stays at its start value. A
// datagram that is not a SIP message at all parses to a request without a method (cNone).
TSIPResponse ParseSIPMessage(std::string_view text);

// "ACK", "REGISTER", "SUBSCRIBE", "INVITE", "BYE", "OPTIONS", "NOTIFY" without regard to case;
// anything else is cNone.
TCommand CommandOf(std::string_view method);

}  // namespace zentrana
