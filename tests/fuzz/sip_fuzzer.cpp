// A datagram from the network, taken through what a user agent does with it: the parser, and
// the answers and the authorized REGISTER built from what it read.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/sip/sipmessage.h"
#include "service/sip/siptexts.h"
#include "tests/fuzz/fuzzcheck.h"
#include "tests/sip/sipsamples.h"

namespace zentrana::fuzz {

namespace {

// The agent and register ids are fixed, so whatever a built message contains beyond them can only
// have come from the datagram.
const SipAgentAddress kAgent = test::kSampleAgent;

const RegisterIds kIds = test::SampleRegisterIds(2);

// A CR and an LF each count as a break: a value holding either one would split a built header line
// in two.
bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Values end at a CR or before it, and are copied from the datagram (the method and the user
// agent in upper case, so only their length is bounded).
void CheckFieldsComeFromTheText(std::string_view text, const TSIPResponse& parsed) {
    // Each field here must hold no CR and must be found verbatim in the datagram; an empty field
    // passes, because finding an empty string in any text gives position 0.
    for (const std::string* field :
         {&parsed.branch, &parsed.totag, &parsed.fromtag, &parsed.contactline, &parsed.contact,
          &parsed.contacthost, &parsed.fromline, &parsed.toline, &parsed.cseqline,
          &parsed.callidline, &parsed.callid, &parsed.vialine, &parsed.ztserver}) {
        Check(field->find('\r') == std::string::npos, "a value runs past its CR");
        Check(text.find(*field) != std::string_view::npos, "a value is not in the datagram");
    }
    // Only a length bound applies to these fields, checked against the whole datagram: a 40-byte
    // datagram cannot yield a 41-byte nonce.
    for (const std::string* field : {&parsed.nonce, &parsed.realm, &parsed.opaque,
                                     &parsed.recordroute, &parsed.command, &parsed.useragent}) {
        Check(field->size() <= text.size(), "a value is longer than the datagram");
    }
    // The two tags must match exactly, so they are also empty together.
    Check(parsed.sourcetag == parsed.fromtag, "the source tag is not the From tag");
}

void CheckVias(std::string_view text, const TSIPResponse& parsed) {
    // A nonzero statuscode marks a response: then no Via is read at all and rport stays -1.
    if (parsed.statuscode != 0) {
        Check(parsed.vialines.empty() && parsed.vialine.empty() && parsed.rport == -1,
              "the Via of a response is read");
        return;
    }
    // For a request, vialine is the first entry of vialines, so the two are empty together.
    Check(parsed.vialines.empty() == parsed.vialine.empty(), "vialine and vialines disagree");
    Check(parsed.vialines.empty() || parsed.vialines.front() == parsed.vialine,
          "the first of vialines is not vialine");
    // The lengths are summed, so the lines are bounded together: three 30-byte Via lines need at
    // least 90 bytes of datagram.
    std::size_t total = 0;
    for (const std::string& line : parsed.vialines) {
        Check(line.find('\r') == std::string::npos, "a Via line runs past its CR");
        total += line.size();
    }
    Check(total <= text.size(), "the Via lines are longer than the datagram");
}

void CheckAudioPort(const TSIPResponse& parsed) {
    // rtpport and rtpportcnt are both -1 when no port was read, and both set when one was.
    Check((parsed.rtpport == -1) == (parsed.rtpportcnt == -1),
          "only one of the audio port and its count was read");
    // A port needs a body (contentlength > 0) and the method INVITE or ACK; an OPTIONS with a body
    // must leave rtpport at -1.
    Check(parsed.rtpport == -1 ||
              (parsed.contentlength > 0 && (parsed.command == "INVITE" || parsed.command == "ACK")),
          "an audio port is read outside the offer of an INVITE or ACK");
}

// The header lines of a built message: none empty, none with a line break of its own.
std::vector<std::string_view> HeaderLines(const std::string& message) {
    // The headers end at the first blank line; a built message without one fails here at once.
    const std::size_t end = message.find("\r\n\r\n");
    Check(end != std::string::npos, "a built message has no end of its headers");
    std::vector<std::string_view> lines;
    // Keeping the CRLF of the last header (end + 2) makes every line end in CRLF, so the loop
    // splits them all alike and stops with rest empty: "A\r\nB\r\n\r\n" gives end 4, rest
    // "A\r\nB\r\n", then lines A and B.
    std::string_view rest = std::string_view(message).substr(0, end + 2);
    while (!rest.empty()) {
        const std::size_t lineEnd = rest.find("\r\n");
        const std::string_view line = rest.substr(0, lineEnd);
        // An empty line can only come first, as in a message that starts with CRLF; a lone CR or
        // LF inside a line is caught by HasLineBreak.
        Check(!line.empty() && !HasLineBreak(line), "a built header line is broken");
        lines.push_back(line);
        rest.remove_prefix(lineEnd + 2);
    }
    return lines;
}

// Returns true if any given line is empty or holds a CR or LF; an empty list gives false.
bool AnyBrokenOrMissing(std::initializer_list<const std::string*> lines) {
    for (const std::string* line : lines) {
        if (line->empty() || HasLineBreak(*line)) {
            return true;
        }
    }
    return false;
}

// An answer repeats the request's Via lines in order, right after its status line; it is refused
// exactly when a line it copies is missing or broken.
void CheckByeAnswer(const TSIPResponse& request) {
    const std::optional<std::string> answer = BuildByeOk(request);
    // With no vialines, the answer must copy the single vialine, which may itself be empty and
    // then makes the answer refused.
    const std::vector<std::string> vias =
        request.vialines.empty() ? std::vector<std::string>{request.vialine} : request.vialines;
    // The expected refusal is worked out from the same lines the answer copies: To, From, Call-ID
    // and every Via.
    bool refused = AnyBrokenOrMissing({&request.toline, &request.fromline, &request.callidline});
    for (const std::string& via : vias) {
        refused = refused || AnyBrokenOrMissing({&via});
    }
    Check(answer.has_value() != refused, "a BYE answer is refused for the wrong reason");
    if (!answer) {
        return;
    }
    const std::vector<std::string_view> lines = HeaderLines(*answer);
    // Six lines come on top of the Vias, the status line among them: two Vias give eight header
    // lines.
    Check(lines.size() == vias.size() + 6, "a BYE answer has lines missing or added");
    for (std::size_t i = 0; i < vias.size(); ++i) {
        // lines[0] is the status line, so Via i sits at i + 1.
        Check(lines[i + 1] == vias[i], "a BYE answer changes the Via lines");
    }
}

void CheckOtherAnswers(const TSIPResponse& request) {
    // These answers are checked only for shape, not for when they are refused; HeaderLines is
    // called only for its checks, and its result is dropped.
    for (const std::optional<std::string>& answer :
         {BuildInviteOk(kAgent, request, "77AA88BB"),
          BuildInviteRejected(kAgent, request, "77AA88BB"),
          BuildNotifyOk(kAgent, request, "1F2E3D4C"),
          BuildOptionsOk(kAgent, request, "1F2E3D4C")}) {
        if (answer) {
            Check(answer->rfind("SIP/2.0 ", 0) == 0, "an answer has no status line");
            HeaderLines(*answer);
        }
    }
}

// The credentials answer a challenge with its realm, nonce and opaque as read.
void CheckAuthorizedRegister(const TSIPResponse& challenge) {
    // proxy is true only when the status is 407; any other status, including 0 for a request,
    // gives false.
    const DigestChallenge digest{.realm = challenge.realm,
                                 .nonce = challenge.nonce,
                                 .opaque = challenge.opaque,
                                 .proxy = challenge.statuscode == 407};
    const std::optional<std::string> text = BuildAuthorizedRegister(kAgent, kIds, digest, "s3cret");
    // Only the three challenge values can carry a line break, since the agent, ids and password
    // are fixed; refusal is expected exactly then.
    const bool broken =
        HasLineBreak(digest.realm) || HasLineBreak(digest.nonce) || HasLineBreak(digest.opaque);
    Check(text.has_value() != broken,
          "a REGISTER with credentials is refused for the wrong reason");
    if (text) {
        // The line count is fixed at 14, whatever the challenge held.
        Check(HeaderLines(*text).size() == 14, "a REGISTER with credentials has other lines");
    }
}

}  // namespace

}  // namespace zentrana::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zentrana;
    using namespace zentrana::fuzz;
    const std::string_view text = AsText(data, size);
    // The message is parsed once, and every check below works on that one result.
    const TSIPResponse parsed = ParseSIPMessage(text);
    CheckFieldsComeFromTheText(text, parsed);
    CheckVias(text, parsed);
    CheckAudioPort(parsed);
    // The result is dropped; the call only runs the command lookup on arbitrary text.
    CommandOf(parsed.command);
    CheckByeAnswer(parsed);
    CheckOtherAnswers(parsed);
    CheckAuthorizedRegister(parsed);
    return 0;
}
