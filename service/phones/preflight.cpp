/*
 * Checks a paging group's own values against this machine's IPv4 interfaces without sending
 * anything. CheckGroupValues parses the group's interface text, finds the local interface with
 * exactly that address, and always yields three findings (address, port, interface). It adds a TTL
 * warning only when the TTL is 1 and a phone lies outside that interface's subnet. LocalInterfaces
 * keeps addresses and netmasks in host byte order, which the subnet test relies on.
 */
#include "service/phones/preflight.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <optional>

namespace zentrana {

namespace {

// Both bounds are inclusive and even, so 20480 and 32768 themselves pass the port check.
constexpr int kLowestPhonePort = 20480;
constexpr int kHighestPhonePort = 32768;

// Takes dotted IPv4 text only; host names and IPv6 give nullopt. The result is in host byte order,
// so bit tests read from the first octet.
std::optional<std::uint32_t> Ipv4Of(const std::string& text) {
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1) {
        return std::nullopt;
    }
    return ntohl(address.s_addr);
}

bool IsMulticast(std::uint32_t address) {
    return (address >> 28) == 0xE;
}

PreflightFinding GroupFinding(std::string level, std::string text) {
    return {std::move(level), "group", std::move(text)};
}

PreflightFinding CheckAddress(const PageGroup& group) {
    const auto address = Ipv4Of(group.multicastaddress);
    if (!address || !IsMulticast(*address)) {
        return GroupFinding("error", group.multicastaddress +
                                         " is not a multicast group address "
                                         "(224.0.0.0 to 239.255.255.255).");
    }
    return GroupFinding("ok", group.multicastaddress + " is a multicast group address.");
}

PreflightFinding CheckPort(const PageGroup& group) {
    const std::string port = std::to_string(group.multicastport);
    if (group.multicastport < kLowestPhonePort || group.multicastport > kHighestPhonePort) {
        return GroupFinding("error",
                            "Port " + port + " is outside 20480-32768; the phones refuse it.");
    }
    if (group.multicastport % 2 != 0) {
        return GroupFinding("error",
                            "Port " + port + " is odd; the phones take only an even RTP port.");
    }
    return GroupFinding("ok", "Port " + port + " is even and within 20480-32768.");
}

// Matches the exact address only; the returned pointer is valid only while the vector lives.
const LocalInterface* FindInterface(const std::vector<LocalInterface>& interfaces,
                                    std::uint32_t address) {
    for (const auto& candidate : interfaces) {
        if (candidate.address == address) {
            return &candidate;
        }
    }
    return nullptr;
}

PreflightFinding CheckInterface(const PageGroup& group, const LocalInterface* local) {
    if (!local) {
        return GroupFinding("error",
                            "Interface " + group.interface +
                                " is not an address of this server; the page would leave by "
                                "the system's route instead.");
    }
    if (!local->up || !local->multicast) {
        return GroupFinding("error", "Interface " + group.interface + " (" + local->name +
                                         ") is down or cannot send multicast.");
    }
    return GroupFinding("ok", "Interface " + group.interface + " (" + local->name +
                                  ") is an address of this server and can send multicast.");
}

// A TTL of 1 keeps the stream on the interface's own subnet.
std::optional<PreflightFinding> CheckTtl(const PageGroup& group, const LocalInterface* local,
                                         const std::vector<PreflightPhone>& phones) {
    // Without a local interface there is no netmask to compare with, and TTL values other than 1
    // are never checked against the phones.
    if (group.ttl != 1 || !local) {
        return std::nullopt;
    }
    for (const auto& phone : phones) {
        const auto address = Ipv4Of(phone.address);
        if (address && (*address & local->netmask) != (local->address & local->netmask)) {
            return GroupFinding("warning", "TTL 1 keeps the stream on the subnet of " +
                                               group.interface + ", but phone " + phone.name +
                                               " (" + phone.address +
                                               ") is outside it; raise the TTL.");
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<LocalInterface> LocalInterfaces() {
    std::vector<LocalInterface> interfaces;
    ifaddrs* list = nullptr;
    // On failure the list is empty, so the interface check then reports an error for every group.
    if (::getifaddrs(&list) != 0) {
        return interfaces;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // Entries without an address or with a non-IPv4 one are skipped; an interface with several
        // IPv4 addresses yields one entry per address.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        LocalInterface local;
        local.name = entry->ifa_name;
        local.address =
            ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        // Without a netmask it stays 0, and the TTL test then sees every phone as on the same
        // subnet.
        if (entry->ifa_netmask != nullptr) {
            local.netmask =
                ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        }
        local.up = (entry->ifa_flags & IFF_UP) != 0;
        local.multicast = (entry->ifa_flags & IFF_MULTICAST) != 0;
        interfaces.push_back(local);
    }
    ::freeifaddrs(list);
    return interfaces;
}

std::vector<PreflightFinding> CheckGroupValues(const PageGroup& group,
                                               const std::vector<PreflightPhone>& phones,
                                               const std::vector<LocalInterface>& interfaces) {
    // An interface value that is not IPv4 text, such as a device name, finds no local interface
    // and is reported as not an address of this server.
    const auto interfaceAddress = Ipv4Of(group.interface);
    const LocalInterface* local =
        interfaceAddress ? FindInterface(interfaces, *interfaceAddress) : nullptr;
    std::vector<PreflightFinding> findings{CheckAddress(group), CheckPort(group),
                                           CheckInterface(group, local)};
    if (auto ttl = CheckTtl(group, local, phones)) {
        findings.push_back(*ttl);
    }
    return findings;
}

}  // namespace zentrana
