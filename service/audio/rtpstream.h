#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include "service/audio/rtpdestination.h"
#include "service/audio/rtppackets.h"

namespace zentrana {

// The packets of one run as one continuous RTP stream: a random SSRC, CNAME, first sequence
// number (0 .. 4999) and first timestamp (0 .. 999999); after each audio packet the sequence
// number goes up by one and the timestamp by the packet's samples.
class TRtpStream {
  public:
    explicit TRtpStream(TRtpDestination& destination);

    std::error_code SendSdes();
    std::error_code SendAudio(std::span<const std::uint8_t> payload);
    // A report of the counts so far; its RTP time is the first timestamp advanced by
    // `sincerunstart`. Sent apart (SendRtcp), so that it can follow the next audio packet.
    TSenderReportPacket SenderReport(std::chrono::milliseconds sincerunstart) const;
    std::error_code SendRtcp(std::span<const std::uint8_t> packet);
    std::error_code SendBye();

    // Samples (payload bytes) sent so far: the position of the next packet in the stream.
    std::uint64_t samplessent() const { return octetssent_; }
    std::uint32_t packetssent() const { return packetssent_; }

  private:
    TRtpDestination& destination_;
    const TSsrc ssrc_;
    const std::string cname_;
    TRtpPacketWriter writer_;
    std::uint32_t sequenceid_;
    const std::uint32_t firsttimestamp_;
    std::uint32_t timestamp_;
    std::uint32_t packetssent_ = 0;
    std::uint64_t octetssent_ = 0;
};

}  // namespace zentrana
