/*
 * Keeps the state of one run's RTP stream and sends its packets through the shared
 * TRtpDestination. The sequence number, timestamp and counts move only after a successful audio
 * send, so a failed packet leaves samplessent() and the next packet's fields unchanged.
 */
#include "service/audio/rtpstream.h"

#include "service/audio/rtprandom.h"

namespace zentrana {

namespace {

constexpr std::uint32_t kSequenceStarts = 5000;
constexpr std::uint32_t kTimestampStarts = 1000000;
constexpr std::uint32_t kSamplesPerMillisecond = 8;

}  // namespace

// The initialiser list follows member order: ssrc_ comes before writer_ and firsttimestamp_ before
// timestamp_, so each is set before it is read.
TRtpStream::TRtpStream(TRtpDestination& destination)
    : destination_(destination),
      ssrc_(RandomSsrc()),
      cname_(RandomCName()),
      writer_(ssrc_),
      sequenceid_(RandomBelow(kSequenceStarts)),
      firsttimestamp_(RandomBelow(kTimestampStarts)),
      timestamp_(firsttimestamp_) {}

std::error_code TRtpStream::SendSdes() {
    return destination_.SendRtcp(BuildSdes(ssrc_, cname_));
}

std::error_code TRtpStream::SendAudio(std::span<const std::uint8_t> payload) {
    const std::error_code error =
        destination_.SendRtp(writer_.Build(sequenceid_, timestamp_, payload));
    if (error) {
        return error;
    }
    ++sequenceid_;
    timestamp_ += static_cast<std::uint32_t>(payload.size());
    ++packetssent_;
    octetssent_ += payload.size();
    return {};
}

TSenderReportPacket TRtpStream::SenderReport(std::chrono::milliseconds sincerunstart) const {
    // Unsigned arithmetic wraps modulo 2^32; 2000 ms after a first timestamp of 999000 gives
    // 1015000.
    const auto rtpTime = firsttimestamp_ +
                         static_cast<std::uint32_t>(sincerunstart.count()) * kSamplesPerMillisecond;
    return BuildSenderReport(ssrc_, NtpTimeOf(std::chrono::system_clock::now()), rtpTime,
                             packetssent_, static_cast<std::uint32_t>(octetssent_));
}

std::error_code TRtpStream::SendRtcp(std::span<const std::uint8_t> packet) {
    return destination_.SendRtcp(packet);
}

std::error_code TRtpStream::SendBye() {
    return destination_.SendRtcp(BuildBye(ssrc_));
}

}  // namespace zentrana
