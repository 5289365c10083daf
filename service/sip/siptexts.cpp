/*
 * Builds the text of the SIP messages the agent sends: REGISTER with and without digest
 * authorization, answers to INVITE, BYE, NOTIFY, OPTIONS and other requests, and a BYE within a
 * dialog. Each builder gathers header lines into a vector, copying lines of the parsed request
 * such as Via, To, From and Call-ID and adding fixed texts, then MessageOf joins them. MessageOf
 * gives no message when any line is empty or holds a line break, so a required request line that
 * was missing or carried a break yields nullopt instead of a malformed message. Answers echo the
 * request's Via lines in order.
 */
#include "service/sip/siptexts.h"

#include <string_view>
#include <vector>

#include "service/sip/sdptexts.h"
#include "service/sip/sipdigest.h"
#include "service/sip/sipids.h"

namespace zentrana {

namespace {

constexpr std::string_view kCrLf = "\r\n";
// Allow list of the INVITE answers and of the OPTIONS answer.
constexpr std::string_view kAllowAnswer = "Allow: INVITE, ACK, CANCEL, OPTIONS, BYE, REFER, NOTIFY";
// Allow list of the first REGISTER and of every authorized REGISTER.
constexpr std::string_view kAllowFirstRegister = "Allow: INVITE, ACK, CANCEL, OPTIONS, BYE";
// Allow list of a refreshing REGISTER, which also names NOTIFY and REFER.
constexpr std::string_view kAllowRefreshRegister =
    "Allow: INVITE, ACK, CANCEL, OPTIONS, BYE, NOTIFY, REFER";

using Lines = std::vector<std::string>;

// A lone CR or a lone LF counts as well as a CR LF pair.
bool HasLineBreak(std::string_view value) {
    return value.find_first_of("\r\n") != std::string_view::npos;
}

// A line break would add or cut a header; an empty line would end the headers early. Neither
// comes from the fixed texts, so a sound message is one whose every line is sound.
bool AreSoundLines(const Lines& lines) {
    for (const std::string& line : lines) {
        if (line.empty() || HasLineBreak(line)) {
            return false;
        }
    }
    return true;
}

// The header lines, each ending CR LF, the empty line, then the body.
std::optional<std::string> MessageOf(const Lines& headers, std::string_view body = {}) {
    if (!AreSoundLines(headers)) {
        return std::nullopt;
    }
    // For example lines {"A", "B"} and body "x" give "A\r\nB\r\n\r\nx"; the body itself is not
    // checked.
    std::string text;
    for (const std::string& line : headers) {
        text += line;
        text += kCrLf;
    }
    text += kCrLf;
    text += body;
    return text;
}

// Pieces are concatenated with no separator.
std::string Joined(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces) {
        text += piece;
    }
    return text;
}

// "sip:" + extension + "@" + server + ":" + serverport, in angle brackets.
std::string AddressOfRecord(const SipAgentAddress& agent) {
    return Joined(
        {"<sip:", agent.extension, "@", agent.server, ":", std::to_string(agent.serverport), ">"});
}

std::string CSeqLine(int number, std::string_view method) {
    return Joined({"CSeq: ", std::to_string(number), " ", method});
}

// The received request's Via lines in order: an answer goes back the way the request came.
Lines ViaLinesOf(const TSIPResponse& request) {
    // When the parser collected no Via list the single vialine stands in; if that is empty too,
    // the empty line makes MessageOf fail.
    if (request.vialines.empty()) {
        return {request.vialine};
    }
    return request.vialines;
}

// The To line of an answer gets the answering side's tag unless the request is already within
// a dialog, whose tag the answer keeps.
std::string TaggedToLine(const TSIPResponse& request, std::string_view tag) {
    // A request whose To already carries a tag is answered with its To line unchanged.
    if (!request.totag.empty()) {
        return request.toline;
    }
    return Joined({request.toline, ";tag=", tag});
}

// "To: <sip:5001@10.0.0.20>" -> "<sip:5001@10.0.0.20>".
std::string ValueOfLine(std::string_view line) {
    // A line without a colon is returned whole; a colon followed only by blanks gives an empty
    // value.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return std::string(line);
    }
    const std::size_t value = line.find_first_not_of(" \t", colon + 1);
    return value == std::string_view::npos ? std::string() : std::string(line.substr(value));
}

void Append(Lines& lines, const Lines& more) {
    lines.insert(lines.end(), more.begin(), more.end());
}

// Request line, Via, Max-Forwards and Contact shared by both REGISTER builders; the bare ;rport
// asks the server to answer to the port the request came from.
Lines RegisterHead(const SipAgentAddress& agent, const RegisterIds& ids) {
    return {
        Joined({"REGISTER ", RegistrarUri(agent), " SIP/2.0"}),
        Joined({"Via: SIP/2.0/UDP ", agent.localip, ":", std::to_string(agent.localport),
                ";branch=", ids.branch, ";rport"}),
        "Max-Forwards: 70",
        ContactLine(agent),
    };
}

// Each parameter ends with a comma, so the next one follows directly and the unquoted algorithm
// written last needs none.
std::string QuotedParameter(std::string_view name, std::string_view value) {
    return Joined({name, "=\"", value, "\","});
}

// Digest parameters separated by commas without spaces, algorithm last and unquoted; qop and nc
// unquoted as RFC 2617 writes them.
std::string AuthorizationLine(const SipAgentAddress& agent, const DigestChallenge& challenge,
                              const std::string& password, const DigestNonceUse& use) {
    const std::string uri = RegistrarUri(agent);
    // With qop=auth the response covers the nonce count and cnonce as well, and both are then
    // written into the line.
    const bool qopauth = OffersQopAuth(challenge.qop);
    const DigestAuthQop qop{NonceCountText(use.count), use.cnonce};
    const std::string response = qopauth
                                     ? DigestResponse(agent.extension, challenge.realm, password,
                                                      challenge.nonce, "REGISTER", uri, qop)
                                     : DigestResponse(agent.extension, challenge.realm, password,
                                                      challenge.nonce, "REGISTER", uri);
    // A challenge marked proxy is answered with Proxy-Authorization, any other with Authorization.
    std::string line = challenge.proxy ? "Proxy-Authorization: Digest " : "Authorization: Digest ";
    line += QuotedParameter("username", agent.extension);
    line += QuotedParameter("realm", challenge.realm);
    line += QuotedParameter("nonce", challenge.nonce);
    line += QuotedParameter("uri", uri);
    line += QuotedParameter("response", response);
    if (qopauth) {
        line += Joined({"qop=auth,nc=", qop.nc, ","});
        line += QuotedParameter("cnonce", qop.cnonce);
    }
    // The opaque value is sent back only when the challenge carried one.
    if (!challenge.opaque.empty()) {
        line += QuotedParameter("opaque", challenge.opaque);
    }
    line += "algorithm=MD5";
    return line;
}

// What the OK and the rejection of an INVITE have in common up to their Content-Type.
Lines InviteAnswerHead(std::string_view statusLine, const SipAgentAddress& agent,
                       const TSIPResponse& invite, const std::string& totag,
                       bool withRecordRoute = false) {
    Lines lines{std::string(statusLine)};
    Append(lines, ViaLinesOf(invite));
    // Only the 200 OK passes true, copying each received Record-Route entry so that the caller
    // learns the route set.
    if (withRecordRoute) {
        for (const std::string& entry : invite.headers.recordroutes) {
            lines.push_back(Joined({"Record-Route: ", entry}));
        }
    }
    Append(lines, {
                      TaggedToLine(invite, totag),
                      invite.fromline,
                      invite.callidline,
                      CSeqLine(invite.cseq, "INVITE"),
                      ContactLine(agent),
                      std::string(kAllowAnswer),
                      "Accept: application/sdp",
                      "Supported: replaces",
                  });
    return lines;
}

}  // namespace

// The rinstance parameter is taken from agent and written as given.
std::string ContactLine(const SipAgentAddress& agent) {
    return Joined({"Contact: <sip:", agent.extension, "@", agent.localip, ":",
                   std::to_string(agent.localport), ";rinstance=", agent.rinstance, ">"});
}

std::string RegistrarUri(const SipAgentAddress& agent) {
    return Joined({"sip:", agent.server, ":", std::to_string(agent.serverport)});
}

std::optional<std::string> BuildRegister(const SipAgentAddress& agent, const RegisterIds& ids,
                                         bool refresh) {
    // refresh only chooses the Allow list; the registration always asks for 3600 seconds.
    Lines lines = RegisterHead(agent, ids);
    Append(lines, {
                      Joined({"To: ", AddressOfRecord(agent)}),
                      Joined({"From: ", AddressOfRecord(agent), ";tag=", ids.fromtag}),
                      Joined({"Call-ID: ", ids.callid}),
                      CSeqLine(ids.cseq, "REGISTER"),
                      "Expires: 3600",
                      std::string(refresh ? kAllowRefreshRegister : kAllowFirstRegister),
                      "Supported: replaces",
                      "User-Agent: Zentrana",
                      "Content-Length: 0",
                  });
    return MessageOf(lines);
}

std::optional<std::string> BuildAuthorizedRegister(const SipAgentAddress& agent,
                                                   const RegisterIds& ids,
                                                   const DigestChallenge& challenge,
                                                   const std::string& password,
                                                   const DigestNonceUse& use) {
    // The ids are passed in, so the caller decides Call-ID, From tag and CSeq of the retried
    // request.
    Lines lines = RegisterHead(agent, ids);
    Append(lines, {
                      Joined({"From: ", AddressOfRecord(agent), ";tag=", ids.fromtag}),
                      Joined({"To: ", AddressOfRecord(agent)}),
                      Joined({"Call-ID: ", ids.callid}),
                      CSeqLine(ids.cseq, "REGISTER"),
                      "Expires: 3600",
                      std::string(kAllowFirstRegister),
                      AuthorizationLine(agent, challenge, password, use),
                      "Supported: replaces",
                      "User-Agent: Zentrana",
                      "Content-Length: 0",
                  });
    return MessageOf(lines);
}

std::optional<std::string> BuildAuthorizedRegister(const SipAgentAddress& agent,
                                                   const RegisterIds& ids,
                                                   const DigestChallenge& challenge,
                                                   const std::string& password) {
    // A fresh cnonce with nonce count 1, the values for the first use of a nonce.
    return BuildAuthorizedRegister(agent, ids, challenge, password, {NewCnonce(), 1});
}

std::optional<std::string> BuildInviteOk(const SipAgentAddress& agent, const TSIPResponse& invite,
                                         const std::string& totag) {
    // The SDP answer is built from the local address alone; when it cannot be built there is no
    // OK.
    const std::optional<std::string> sdp = BuildSdpAnswer(SdpSession{.localip = agent.localip});
    if (!sdp) {
        return std::nullopt;
    }
    return BuildInviteOk(agent, invite, totag, *sdp);
}

std::optional<std::string> BuildInviteOk(const SipAgentAddress& agent, const TSIPResponse& invite,
                                         const std::string& totag, std::string_view sdp) {
    // An empty SDP gives no message; otherwise Content-Length is the byte count of the body, e.g.
    // 120 bytes give "Content-Length: 120".
    if (sdp.empty()) {
        return std::nullopt;
    }
    Lines lines = InviteAnswerHead("SIP/2.0 200 OK", agent, invite, totag, true);
    Append(lines, {
                      "Content-Type: application/sdp",
                      "User-Agent: Zentrana",
                      Joined({"Content-Length: ", std::to_string(sdp.size())}),
                  });
    return MessageOf(lines, sdp);
}

std::optional<std::string> BuildAnswer(std::string_view statusline, const TSIPResponse& request,
                                       const std::string& totag) {
    // The method of the CSeq line comes from the header-by-header parse when it found one, else
    // from the CSeq method read by ParseSIPMessage.
    const std::string method =
        request.headers.method.empty() ? request.command : request.headers.method;
    Lines lines{std::string(statusline)};
    Append(lines, ViaLinesOf(request));
    Append(lines, {TaggedToLine(request, totag), request.fromline, request.callidline,
                   CSeqLine(request.cseq, method), "User-Agent: Zentrana", "Content-Length: 0"});
    return MessageOf(lines);
}

std::optional<std::string> BuildDialogBye(const SipAgentAddress& agent, const SipDialog& dialog,
                                          const std::string& branch, int cseq) {
    Lines lines{
        Joined({"BYE ", dialog.remotetarget, " SIP/2.0"}),
        Joined({"Via: SIP/2.0/UDP ", agent.localip, ":", std::to_string(agent.localport),
                ";branch=", branch, ";rport"}),
        "Max-Forwards: 70",
    };
    // Each route set entry becomes a Route line, in stored order, before From.
    for (const std::string& entry : dialog.routeset) {
        lines.push_back(Joined({"Route: ", entry}));
    }
    // This side sends the BYE, so From is the value of the local To line with the local tag and To
    // is the remote From value; ValueOfLine strips the header names so the values can be
    // relabelled.
    Append(lines, {
                      Joined({"From: ", ValueOfLine(dialog.localtoline), ";tag=", dialog.localtag}),
                      Joined({"To: ", ValueOfLine(dialog.remotefromline)}),
                      Joined({"Call-ID: ", dialog.callid}),
                      CSeqLine(cseq, "BYE"),
                      "User-Agent: Zentrana",
                      "Content-Length: 0",
                  });
    // An empty remote target would make the request line "BYE  SIP/2.0", so no message is given.
    if (dialog.remotetarget.empty()) {
        return std::nullopt;
    }
    return MessageOf(lines);
}

std::optional<std::string> BuildInviteRejected(const SipAgentAddress& agent,
                                               const TSIPResponse& invite,
                                               const std::string& totag) {
    // The rejection carries no Record-Route, no Content-Type and no body.
    Lines lines = InviteAnswerHead("SIP/2.0 488 NOT ALLOWED", agent, invite, totag);
    Append(lines, {"User-Agent: Zentrana", "Content-Length: 0"});
    return MessageOf(lines);
}

std::optional<std::string> BuildByeOk(const TSIPResponse& bye) {
    // The To line is copied unchanged and no tag is added, unlike the other answers.
    Lines lines{"SIP/2.0 200 OK"};
    Append(lines, ViaLinesOf(bye));
    Append(lines, {bye.toline, bye.fromline, bye.callidline, CSeqLine(bye.cseq, "BYE"),
                   "Content-Length: 0"});
    return MessageOf(lines);
}

std::optional<std::string> BuildNotifyOk(const SipAgentAddress& agent, const TSIPResponse& notify,
                                         const std::string& fromtag) {
    // The fromtag argument becomes the To tag when the NOTIFY's To has none.
    Lines lines{"SIP/2.0 200 OK"};
    Append(lines, ViaLinesOf(notify));
    Append(lines, {
                      ContactLine(agent),
                      TaggedToLine(notify, fromtag),
                      notify.fromline,
                      notify.callidline,
                      CSeqLine(notify.cseq, "NOTIFY"),
                      "User-Agent: Zentrana",
                      "Content-Length: 0",
                  });
    return MessageOf(lines);
}

// The first Via is rebuilt from the SIP server's address with the received branch; the Via
// lines after it go back unchanged.
std::optional<std::string> BuildOptionsOk(const SipAgentAddress& agent, const TSIPResponse& options,
                                          const std::string& fromtag) {
    Lines lines{
        "SIP/2.0 200 OK",
        Joined({"Via: SIP/2.0/UDP ", agent.server, ":", std::to_string(agent.serverport),
                ";branch=", options.branch}),
    };
    const Lines vias = ViaLinesOf(options);
    // ViaLinesOf always returns at least one line, so begin() + 1 stays within the vector; the
    // first received Via is dropped because it was rebuilt above.
    lines.insert(lines.end(), vias.begin() + 1, vias.end());
    Append(lines, {
                      TaggedToLine(options, fromtag),
                      options.fromline,
                      options.callidline,
                      CSeqLine(options.cseq, "OPTIONS"),
                      std::string(kAllowAnswer),
                      "Content-Length: 0",
                  });
    return MessageOf(lines);
}

}  // namespace zentrana
