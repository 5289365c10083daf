#pragma once

#include <optional>
#include <string>
#include <string_view>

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
};

// "Contact: <sip:extension@localip:localport;rinstance=...>".
std::string ContactLine(const SipAgentAddress& agent);
// "sip:" + server + ":" + serverport, the request URI of REGISTER and the digest's uri.
std::string RegistrarUri(const SipAgentAddress& agent);

// The first registration (refresh false) or a refresh or retry (refresh true, whose Allow line
// adds NOTIFY and REFER).
std::optional<std::string> BuildRegister(const SipAgentAddress& agent, const RegisterIds& ids,
                                         bool refresh);
std::optional<std::string> BuildAuthorizedRegister(const SipAgentAddress& agent,
                                                   const RegisterIds& ids,
                                                   const DigestChallenge& challenge,
                                                   const std::string& password);

// Answers to a received request. Each repeats every Via line of the request in order; a request
// with one Via line is answered exactly as it always was.
// The OK of an INVITE carries an SDP body: here the default answer on agent.localip, or the given
// SDP (an answer, or an offer for an INVITE that came without one), refused when empty.
std::optional<std::string> BuildInviteOk(const SipAgentAddress& agent, const TSIPResponse& invite,
                                         const std::string& totag);
std::optional<std::string> BuildInviteOk(const SipAgentAddress& agent, const TSIPResponse& invite,
                                         const std::string& totag, std::string_view sdp);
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
