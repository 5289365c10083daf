#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zentrana {

// What the agent needs to keep dialogs and transactions, read header by header (folded lines
// joined, compact names understood) rather than by searching the whole text. The older fields of
// TSIPResponse keep their own reading; these sit beside them.
struct SipHeaderFields {
    // The request line's method and URI; empty for a response.
    std::string method;
    std::string requesturi;
    // The top Via: its sent-by host and port (0 when absent), its received and rport values
    // (rport 0 when absent or bare) and its branch.
    std::string viahost;
    int viaport = 0;
    std::string viareceived;
    int viarport = 0;
    bool viahasrport = false;
    std::string viabranch;
    // Every Record-Route entry in order, each as written ("<sip:10.0.0.5;lr>").
    std::vector<std::string> recordroutes;
    // The Contact's URI without angle brackets or header parameters.
    std::string contacturi;
    // The From and To tags alone (up to the next parameter).
    std::string fromtag;
    std::string totag;
    std::string contenttype;
    // Seconds of a Retry-After header; -1 when absent.
    int retryafter = -1;
    // The digest challenge (WWW-Authenticate or Proxy-Authenticate).
    std::string qop;
    bool stale = false;
    std::string algorithm;
    // The body: what follows the headers, at most Content-Length bytes.
    std::string body;
};

// Never throws; what cannot be read stays at its start value.
SipHeaderFields ReadSipHeaders(std::string_view text);

// The host and port of a SIP URI ("sip:1001@10.0.0.5:5062;transport=udp" -> 10.0.0.5, 5062);
// port 0 when the URI names none.
struct SipUriHost {
    std::string host;
    int port = 0;
};
SipUriHost HostOfUri(std::string_view uri);

// Whether a Record-Route or Route entry asks for loose routing (";lr").
bool IsLooseRoute(std::string_view entry);

// The URI inside an entry's angle brackets, or the entry up to its parameters.
std::string UriOfEntry(std::string_view entry);

}  // namespace zentrana
