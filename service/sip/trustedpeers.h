#pragma once

#include <asio/ip/address.hpp>
#include <asio/ip/address_v4.hpp>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "service/sip/ipv4resolver.h"

namespace zentrana {

// The entries of a SIPTrustedPeers text: split at commas, blanks around each removed, empty
// ones left out.
std::vector<std::string> TrustedPeerEntries(std::string_view text);

// The sources whose SIP requests outside a call are honoured: every IPv4 address of the SIP
// server and of each trusted peer, a host name standing for all of its addresses.
//
// Contains and Refresh may be called on different threads. A refresh looks the names up
// before it takes the lock, so a slow DNS server never holds up the check of a datagram.
class TrustedPeers {
  public:
    using Resolver = std::function<std::vector<asio::ip::address_v4>(const std::string& host)>;

    // server: the SIP server's address or host name; peers: the SIPTrustedPeers text. Looks
    // every name up once; a name that does not resolve is logged and trusts nothing.
    TrustedPeers(const std::string& server, std::string_view peers, Resolver resolve = ResolveIPv4);

    // An IPv4-mapped IPv6 source counts as its IPv4 address; other IPv6 sources never do.
    bool Contains(const asio::ip::address& source) const;

    // Looks every host name up again, for names that moved; addresses given as such are never
    // looked up. A name that stops resolving keeps the addresses it had, so that a passing DNS
    // failure does not make the agent deaf to its SIP server; it is logged once until it
    // resolves again.
    void Refresh();

  private:
    struct Peer {
        std::string host;
        bool isName = false;
        std::vector<asio::ip::address_v4> addresses;
        // Its last lookup failed, and that was logged.
        bool failing = false;
    };

    static Peer PeerOf(const std::string& host);
    std::vector<asio::ip::address_v4> Lookup(const std::string& host) const;
    static void TakeLookup(Peer& peer, std::vector<asio::ip::address_v4> found);

    Resolver resolve_;
    mutable std::mutex mutex_;
    std::vector<Peer> peers_;
};

}  // namespace zentrana
