#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/sip/sipdialog.h"
#include "service/sip/sipmessage.h"

namespace zentrana {

// The texts of the messages a user agent sends. Every builder returns nullopt when a value that
// goes into the text holds a CR or an LF (it would add or break a header line); the caller logs
// the refusal and sends nothing.

// Who the agent is: its extension, its SIP server and its own address.
struct SipAgentAddress {
    std::string extension;
    std::string server;
    int serverport = 5060;
    std::string localip;
    int localport = 0;
    std::string rinstance;
};

// The identifiers of one REGISTER.
struct RegisterIds {
    std::string fromtag;
    std::string branch;
    std::string callid;
    int cseq = 1;
};

// A digest challenge of a 401 (Authorization) or 407 (Proxy-Authorization).
struct DigestChallenge {
    std::string realm;
    std::string nonce;
    std::string opaque;
    bool proxy = false;
    // The qop values the server offers ("auth,auth-int"); empty for an RFC 2069 challenge. Like
    // algorithm, it has an initializer so that challenges built without it stay warning-free.
    std::string qop{};
    // Empty when the challenge names none, which means MD5.
    std::string algorithm{};
};

// The agent's side of a qop=auth answer: a fresh cnonce for every answer, and how many requests
// (this one included) have used the challenge's nonce, which the server checks against replays.
struct DigestNonceUse {
    std::string cnonce;
    unsigned count = 1;
};

// "Contact: <sip:extension@localip:localport;rinstance=...>".
std::string ContactLine(const SipAgentAddress& agent);
// "sip:" + server + ":" + serverport, the request URI of REGISTER and the digest's uri.
std::string RegistrarUri(const SipAgentAddress& agent);

// The first registration (refresh false) or a refresh or retry (refresh true, whose Allow line
// adds NOTIFY and REFER).
std::optional<std::string> BuildRegister(const SipAgentAddress& agent, const RegisterIds& ids,
                                         bool refresh);
// A challenge that offers qop auth is answered with qop=auth, the use's cnonce and its count as
// nc; any other is answered as RFC 2069 did, without them.
std::optional<std::string> BuildAuthorizedRegister(const SipAgentAddress& agent,
                                                   const RegisterIds& ids,
                                                   const DigestChallenge& challenge,
                                                   const std::string& password,
                                                   const DigestNonceUse& use);
// The first use of the challenge's nonce, with a new random cnonce.
std::optional<std::string> BuildAuthorizedRegister(const SipAgentAddress& agent,
                                                   const RegisterIds& ids,
                                                   const DigestChallenge& challenge,
                                                   const std::string& password);

// Answers to a received request. Each repeats every Via line of the request in order; a request
// with one Via line is answered exactly as it always was.
// The OK of an INVITE carries an SDP body: here the default answer on agent.localip, or the given
// SDP (an answer, or an offer for an INVITE that came without one), refused when empty. It copies
// the INVITE's Record-Route entries in order, so that the proxies that asked to stay in the path
// see the rest of the call.
std::optional<std::string> BuildInviteOk(const SipAgentAddress& agent, const TSIPResponse& invite,
                                         const std::string& totag);
std::optional<std::string> BuildInviteOk(const SipAgentAddress& agent, const TSIPResponse& invite,
                                         const std::string& totag, std::string_view sdp);
// A final answer without body ("SIP/2.0 481 Call/Transaction Does Not Exist", …): every Via
// line, To with totag unless it has one, From, Call-ID and CSeq of the request.
std::optional<std::string> BuildAnswer(std::string_view statusline, const TSIPResponse& request,
                                       const std::string& totag);
// Our BYE inside a dialog: to the caller's Contact through the route set.
std::optional<std::string> BuildDialogBye(const SipAgentAddress& agent, const SipDialog& dialog,
                                          const std::string& branch, int cseq);
std::optional<std::string> BuildInviteRejected(const SipAgentAddress& agent,
                                               const TSIPResponse& invite,
                                               const std::string& totag);
std::optional<std::string> BuildByeOk(const TSIPResponse& bye);
// The To tag of these two is the agent's own current From tag.
std::optional<std::string> BuildNotifyOk(const SipAgentAddress& agent, const TSIPResponse& notify,
                                         const std::string& fromtag);
std::optional<std::string> BuildOptionsOk(const SipAgentAddress& agent, const TSIPResponse& options,
                                          const std::string& fromtag);

}  // namespace zentrana
