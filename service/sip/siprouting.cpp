/*
 * Chooses where a message goes: ReplyDestination answers the datagram's source address at the port
 * picked from the request's parsed Via fields, and NextHopOf takes the host of the dialog's first
 * route entry, else its remote target.
 */
#include "service/sip/siprouting.h"

namespace zentrana {

namespace {

constexpr unsigned short kDefaultSipPort = 5060;

unsigned short ReplyPortOf(const SipHeaderFields& via, unsigned short sourceport) {
    // The order decides: rport=5070 from source port 40000 gives 5070, a bare rport gives 40000,
    // and neither gives the sent-by port.
    if (via.viarport > 0 && via.viarport <= 65535) {
        return static_cast<unsigned short>(via.viarport);
    }
    if (via.viahasrport) {
        return sourceport;
    }
    if (via.viaport > 0 && via.viaport <= 65535) {
        return static_cast<unsigned short>(via.viaport);
    }
    return kDefaultSipPort;
}

}  // namespace

asio::ip::udp::endpoint ReplyDestination(const TSIPResponse& request,
                                         const asio::ip::udp::endpoint& source) {
    return {source.address(), ReplyPortOf(request.headers, source.port())};
}

SipUriHost NextHopOf(const SipDialog& dialog) {
    if (!dialog.routeset.empty()) {
        return HostOfUri(UriOfEntry(dialog.routeset.front()));
    }
    return HostOfUri(dialog.remotetarget);
}

}  // namespace zentrana
