/*
 * Builds the set of IPv4 addresses whose SIP requests are honoured outside a call, and checks
 * sources against it. The constructor turns the server and the peer text into Peer entries:
 * literals are kept as given and host names are resolved once. Contains checks a source under the
 * mutex, and Refresh resolves the names again outside the lock, then swaps the results in under
 * it.
 */
#include "service/sip/trustedpeers.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include "service/host/qxlogging.h"

namespace zentrana {

namespace {

constexpr std::string_view kBlanks = " \t";

// Strips spaces and tabs from both ends, so " \tpbx1 " gives "pbx1"; a text of blanks only gives
// an empty view.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::optional<asio::ip::address_v4> IPv4Of(const asio::ip::address& source) {
    if (source.is_v4()) {
        return source.to_v4();
    }
    const asio::ip::address_v6 v6 = source.to_v6();
    if (v6.is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, v6);
    }
    return std::nullopt;
}

}  // namespace

// Walks the text comma by comma, so " a, ,b," gives "a" and "b". When no comma is left, the rest
// is the last entry and the text becomes empty, which ends the loop.
std::vector<std::string> TrustedPeerEntries(std::string_view text) {
    std::vector<std::string> entries;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view entry = Trimmed(text.substr(0, comma));
        if (!entry.empty()) {
            entries.emplace_back(entry);
        }
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    return entries;
}

TrustedPeers::TrustedPeers(const std::string& server, std::string_view peers, Resolver resolve)
    : resolve_(std::move(resolve)) {
    std::vector<std::string> hosts = TrustedPeerEntries(peers);
    if (const std::string_view host = Trimmed(server); !host.empty()) {
        hosts.emplace(hosts.begin(), host);
    }
    for (const std::string& host : hosts) {
        Peer peer = PeerOf(host);
        if (peer.isName) {
            TakeLookup(peer, Lookup(host));
        }
        peers_.push_back(std::move(peer));
    }
}

bool TrustedPeers::Contains(const asio::ip::address& source) const {
    const auto address = IPv4Of(source);
    if (!address) {
        return false;
    }
    const std::lock_guard lock(mutex_);
    return std::any_of(peers_.begin(), peers_.end(), [&address](const Peer& peer) {
        return std::find(peer.addresses.begin(), peer.addresses.end(), *address) !=
               peer.addresses.end();
    });
}

void TrustedPeers::Refresh() {
    // The host names never change after construction; only their addresses are guarded.
    std::vector<std::pair<std::size_t, std::vector<asio::ip::address_v4>>> found;
    for (std::size_t index = 0; index < peers_.size(); ++index) {
        if (peers_[index].isName) {
            found.emplace_back(index, Lookup(peers_[index].host));
        }
    }
    const std::lock_guard lock(mutex_);
    for (auto& [index, addresses] : found) {
        TakeLookup(peers_[index], std::move(addresses));
    }
}

// make_address_v4 reports through error rather than throwing; anything that is not a dotted IPv4
// literal, an IPv6 literal included, becomes a name to resolve.
TrustedPeers::Peer TrustedPeers::PeerOf(const std::string& host) {
    Peer peer;
    peer.host = host;
    std::error_code error;
    const auto literal = asio::ip::make_address_v4(host, error);
    if (error) {
        peer.isName = true;
    } else {
        peer.addresses.push_back(literal);
    }
    return peer;
}

std::vector<asio::ip::address_v4> TrustedPeers::Lookup(const std::string& host) const {
    try {
        // Without a resolver every name yields nothing; a resolver that throws is logged, and its
        // lookup counts as finding nothing.
        return resolve_ ? resolve_(host) : std::vector<asio::ip::address_v4>{};
    } catch (const std::exception& error) {
        WriteLog("SIP: Looking up " + host + " failed: " + error.what());
        return {};
    }
}

void TrustedPeers::TakeLookup(Peer& peer, std::vector<asio::ip::address_v4> found) {
    // A successful lookup replaces the old addresses outright and clears failing, so a later
    // failure is logged again.
    if (!found.empty()) {
        peer.addresses = std::move(found);
        peer.failing = false;
        return;
    }
    // Only the first failure in a row is logged, and the old addresses stay; at construction they
    // are still empty, so nothing from that name is trusted.
    if (!peer.failing) {
        WriteLog("SIP: Trusted host " + peer.host + " does not resolve to an IPv4 address; " +
                 (peer.addresses.empty() ? std::string("nothing from it is trusted")
                                         : "its last addresses stay trusted"));
    }
    peer.failing = true;
}

}  // namespace zentrana
