#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zentrana {

// The caller's audio that waits for its paging group's destination: the newest packets in the
// order they came, each copied into storage of the backlog's own, so that holding a packet
// allocates nothing. When it is full the oldest packet makes room: what is kept is the audio
// just before the destination opened, which the listeners hear first.
class PacketBacklog {
  public:
    // One second of 20 ms packets.
    static constexpr std::size_t kCapacity = 50;
    static constexpr std::size_t kMaxPacketSize = 600;

    // Keeps a copy of the packet; false (and nothing kept) when it is longer than kMaxPacketSize.
    bool Push(std::span<const std::uint8_t> packet);

    // Hands every packet to send, oldest first, and empties the backlog.
    template <typename Send>
    void Drain(Send send) {
        for (; count_ > 0; --count_) {
            const Slot& slot = slots_[head_];
            send(std::span<const std::uint8_t>(slot.bytes.data(), slot.size));
            head_ = (head_ + 1) % kCapacity;
        }
    }

    void Clear() { count_ = 0; }
    std::size_t size() const { return count_; }

  private:
    struct Slot {
        std::array<std::uint8_t, kMaxPacketSize> bytes;
        std::size_t size = 0;
    };

    std::array<Slot, kCapacity> slots_{};
    // The oldest packet.
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace zentrana
