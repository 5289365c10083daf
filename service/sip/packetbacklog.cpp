/*
 * Ring-buffer insert that refuses oversized packets and drops the oldest slot when full.
 */
#include "service/sip/packetbacklog.h"

#include <algorithm>

namespace zentrana {

bool PacketBacklog::Push(std::span<const std::uint8_t> packet) {
    if (packet.size() > kMaxPacketSize) {
        return false;
    }
    if (count_ == kCapacity) {
        head_ = (head_ + 1) % kCapacity;
        --count_;
    }
    // For example, head_ 3 and count_ 49 write slot 2 (52 mod 50).
    Slot& slot = slots_[(head_ + count_) % kCapacity];
    std::copy(packet.begin(), packet.end(), slot.bytes.begin());
    slot.size = packet.size();
    ++count_;
    return true;
}

}  // namespace zentrana
