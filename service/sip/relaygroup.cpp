/*
 * Helpers a live page uses for its loaded group: choosing each phone's play volume and opening the
 * group's multicast destination.
 */
#include "service/sip/relaygroup.h"

#include <asio/ip/address_v4.hpp>

#include "service/host/qxlogging.h"

namespace zentrana {

namespace {

// A phone volume of -1 defers to the group's volume.
constexpr int kGroupVolume = -1;

bool IsMulticastGroup(const std::string& text) {
    std::error_code error;
    // Only a literal IPv4 address parses, so host names fail here, as do unicast addresses below.
    const auto address = asio::ip::make_address_v4(text, error);
    return !error && address.is_multicast();
}

}  // namespace

int PlayVolume(const PagePhone& phone, const PageGroup& group) {
    return phone.phonevolume == kGroupVolume ? group.volume : phone.phonevolume;
}

std::unique_ptr<TRtpDestination> OpenGroupDestination(const PageGroup& group) {
    if (!IsMulticastGroup(group.multicastaddress)) {
        WriteLog("MulticastSendThread: Multicast group is invalid");
        return nullptr;
    }
    auto destination = std::make_unique<TRtpDestination>();
    // A failed Open returns nothing, and this code writes no log line of its own for it.
    if (!destination->Open(group.multicastaddress, group.multicastport, 1, group.ttl,
                           group.interface)) {
        return nullptr;
    }
    return destination;
}

}  // namespace zentrana
