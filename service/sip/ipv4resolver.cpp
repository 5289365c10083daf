/*
 * Turns a host string into IPv4 addresses. A dotted-decimal literal is returned as is, without a
 * lookup. Otherwise getaddrinfo is asked for IPv4 datagram entries, and each distinct address is
 * kept in the order the resolver lists it.
 */
#include "service/sip/ipv4resolver.h"

#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <memory>
#include <system_error>

namespace zentrana {

namespace {

// Deleter for unique_ptr, so the getaddrinfo list is freed on every return path.
struct AddrInfoFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

asio::ip::address_v4 AddressOf(const addrinfo& entry) {
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry.ai_addr);
    // s_addr is in network byte order; ntohl gives the host-order integer that address_v4 takes.
    return asio::ip::address_v4(ntohl(address->sin_addr.s_addr));
}

}  // namespace

std::vector<asio::ip::address_v4> ResolveIPv4(const std::string& host) {
    std::error_code error;
    const auto literal = asio::ip::make_address_v4(host, error);
    if (!error) {
        return {literal};
    }
    // An empty host that failed the literal parse is never handed to the resolver.
    if (host.empty()) {
        return {};
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return {};
    }
    const std::unique_ptr<addrinfo, AddrInfoFree> list(found);
    std::vector<asio::ip::address_v4> addresses;
    for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
        // Entries of another family or without an address are skipped, despite the AF_INET hint.
        if (entry->ai_family != AF_INET || entry->ai_addr == nullptr) {
            continue;
        }
        const auto address = AddressOf(*entry);
        // A linear search drops addresses that the resolver lists more than once.
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
            addresses.push_back(address);
        }
    }
    return addresses;
}

}  // namespace zentrana
