#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zentrana {

using TSsrc = std::array<std::uint8_t, 4>;

inline constexpr std::size_t kRtpHeaderBytes = 12;
inline constexpr std::size_t kCNameLength = 40;
inline constexpr std::uint8_t kRtcpSenderReport = 200;
inline constexpr std::uint8_t kRtcpSdes = 202;
inline constexpr std::uint8_t kRtcpBye = 203;

using TSdesPacket = std::array<std::uint8_t, 52>;
using TSenderReportPacket = std::array<std::uint8_t, 28>;
using TByePacket = std::array<std::uint8_t, 12>;

// RTP audio packets of one stream: version 2, no marker, payload type 0 (PCMU), one SSRC.
// The header is built once; each packet refreshes its sequence number and timestamp.
class TRtpPacketWriter {
  public:
    explicit TRtpPacketWriter(const TSsrc& ssrc);

    // The packet for `payload`; the sequence number field holds the low 16 bits of `sequence`.
    // Valid until the next call.
    std::span<const std::uint8_t> Build(std::uint32_t sequence, std::uint32_t timestamp,
                                        std::span<const std::uint8_t> payload);

  private:
    std::vector<std::uint8_t> packet_;
};

struct TNtpTime {
    std::uint32_t seconds = 0;   // since 1 January 1900 00:00 UTC
    std::uint32_t fraction = 0;  // of a second, in 1/4294967295, at millisecond precision
};

TNtpTime NtpTimeOf(std::chrono::system_clock::time_point time);

// SDES with one CNAME item of exactly kCNameLength characters (longer text is cut).
TSdesPacket BuildSdes(const TSsrc& ssrc, std::string_view cname);

TSenderReportPacket BuildSenderReport(const TSsrc& ssrc, TNtpTime ntp, std::uint32_t rtptimestamp,
                                      std::uint32_t packets, std::uint32_t octets);

// BYE without a reason.
TByePacket BuildBye(const TSsrc& ssrc);

}  // namespace zentrana
