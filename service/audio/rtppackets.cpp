/*
 * Builds the byte images of the stream's packets in network byte order: a reusable RTP header for
 * µ-law audio, and fixed-size RTCP SDES, sender report and BYE packets. Each RTCP packet starts
 * from the common header that RtcpPacket fills, and the zero-initialised arrays leave every byte
 * that is not written zero.
 */
#include "service/audio/rtppackets.h"

#include <algorithm>

namespace zentrana {

namespace {

constexpr std::uint8_t kVersion2 = 0x80;
constexpr std::uint8_t kPayloadTypePcmu = 0;
constexpr std::uint8_t kSdesCName = 1;
// Seconds from the NTP epoch (1900) to the Unix epoch (1970).
constexpr std::uint32_t kNtpUnixEpochOffset = 2208988800u;

// Big-endian, high byte first; only the low 16 bits of value are written.
void PutU16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

void PutU32(std::uint8_t* at, std::uint32_t value) {
    PutU16(at, value >> 16);
    PutU16(at + 2, value);
}

// Version 2, `count` sources, packet type, length in 32-bit words minus one, SSRC.
template <std::size_t Size>
std::array<std::uint8_t, Size> RtcpPacket(std::uint8_t count, std::uint8_t type,
                                          const TSsrc& ssrc) {
    static_assert(Size % 4 == 0);
    std::array<std::uint8_t, Size> packet{};
    // The count fills the low bits below the version bits; the callers here pass 0 or 1.
    packet[0] = static_cast<std::uint8_t>(kVersion2 | count);
    packet[1] = type;
    // 52 bytes give 12, 28 bytes give 6 and 12 bytes give 2.
    PutU16(&packet[2], Size / 4 - 1);
    std::copy(ssrc.begin(), ssrc.end(), &packet[4]);
    return packet;
}

}  // namespace

TRtpPacketWriter::TRtpPacketWriter(const TSsrc& ssrc) : packet_(kRtpHeaderBytes) {
    packet_[0] = kVersion2;
    packet_[1] = kPayloadTypePcmu;
    std::copy(ssrc.begin(), ssrc.end(), &packet_[8]);
}

std::span<const std::uint8_t> TRtpPacketWriter::Build(std::uint32_t sequence,
                                                      std::uint32_t timestamp,
                                                      std::span<const std::uint8_t> payload) {
    PutU16(&packet_[2], sequence & 0xFFFF);
    PutU32(&packet_[4], timestamp);
    // Cutting back to the header drops the previous payload but keeps the fixed bytes from the
    // constructor, so only the payload is copied anew.
    packet_.resize(kRtpHeaderBytes);
    packet_.insert(packet_.end(), payload.begin(), payload.end());
    return packet_;
}

TNtpTime NtpTimeOf(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // Time below a millisecond is dropped; the 32-bit cast of the seconds plus the offset wraps
    // modulo 2^32.
    const auto sinceUnixEpoch = floor<milliseconds>(time.time_since_epoch());
    const auto wholeSeconds = floor<seconds>(sinceUnixEpoch);
    const auto millis = static_cast<std::uint64_t>((sinceUnixEpoch - wholeSeconds).count());
    TNtpTime ntp;
    ntp.seconds = static_cast<std::uint32_t>(wholeSeconds.count()) + kNtpUnixEpochOffset;
    // Rounded to nearest: 500 ms gives (500 × 4294967295 + 500) / 1000 = 2147483648.
    ntp.fraction = static_cast<std::uint32_t>((millis * 4294967295ull + 500) / 1000);
    return ntp;
}

TSdesPacket BuildSdes(const TSsrc& ssrc, std::string_view cname) {
    auto packet = RtcpPacket<52>(1, kRtcpSdes, ssrc);
    packet[8] = kSdesCName;
    packet[9] = kCNameLength + 1;  // the text and its terminating zero byte
    const std::string_view text = cname.substr(0, kCNameLength);
    // A shorter name leaves the rest of its 40 bytes zero.
    std::copy(text.begin(), text.end(), &packet[10]);
    // Bytes 10 + kCNameLength (the terminator) and 51 (end of items) stay zero.
    return packet;
}

TSenderReportPacket BuildSenderReport(const TSsrc& ssrc, TNtpTime ntp, std::uint32_t rtptimestamp,
                                      std::uint32_t packets, std::uint32_t octets) {
    auto packet = RtcpPacket<28>(0, kRtcpSenderReport, ssrc);
    PutU32(&packet[8], ntp.seconds);
    PutU32(&packet[12], ntp.fraction);
    PutU32(&packet[16], rtptimestamp);
    PutU32(&packet[20], packets);
    PutU32(&packet[24], octets);
    return packet;
}

TByePacket BuildBye(const TSsrc& ssrc) {
    return RtcpPacket<12>(1, kRtcpBye, ssrc);
}

}  // namespace zentrana
