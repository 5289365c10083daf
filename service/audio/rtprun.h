#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <system_error>

#include "service/audio/rtpdestination.h"
#include "service/audio/rtppacer.h"
#include "service/audio/rtpstream.h"
#include "service/audio/rtptiming.h"

namespace zentrana {

// The shape of one run: packet length P in milliseconds (8 × P µ-law bytes per packet) and the
// number of silence packets before and after the audio.
struct TRtpRunPlan {
    int packetms = 20;
    int prefillpackets = 0;
    int postfillpackets = 0;
};

// P is the timing's packet length held to its 20 .. 100 ms range; pre-play silence is 10
// packets with `nodelay`, else the pre-delay / P rounded; post-play silence is the post-delay
// / P rounded.
TRtpRunPlan PlanRun(const RtpTiming& timing, bool nodelay);

// Plays one µ-law buffer as a paced stream: SDES, pre-play silence, the audio in packets of
// 8 × P bytes and its shorter tail, post-play silence, BYE once the last packet has played.
// Every packet, silences included, goes out on one absolute schedule, so the stream lasts as
// long as its audio. A stop request ends the phase under way and skips to the BYE. A send error
// is logged and ends its phase; after one in the audio phase the rest of the audio is dropped.
class TRtpRun {
  public:
    TRtpRun(TRtpDestination& destination, TRtpRunPlan plan, std::function<bool()> stoprequested);

    // Returns the RTP packets sent, silences included.
    std::uint32_t Play(std::span<const std::uint8_t> ulaw);

  private:
    // Sends silence packets on the schedule until `count`, a stop or a send error.
    void SendSilence(int count, std::uint8_t fill, bool countsforreports);
    // Sends every whole packet that leaves audio over; returns the bytes sent, or nothing on
    // a send error.
    std::optional<std::size_t> SendWholePackets(std::span<const std::uint8_t> ulaw);
    void SendTail(std::span<const std::uint8_t> tail);
    bool SendPacketOnTime(std::span<const std::uint8_t> payload);
    // Logs a send error; true when there was none.
    bool Sent(std::error_code error);
    // Counts an audio packet towards the next sender report; true on every 150th.
    bool ReportDue();

    TRtpDestination& destination_;
    const TRtpRunPlan plan_;
    const std::size_t packetbytes_;
    const std::function<bool()> stoprequested_;
    TRtpStream stream_;
    TRtpPacer pacer_;
    std::chrono::steady_clock::time_point runstart_;
    int reportcounter_ = 0;
};

}  // namespace zentrana
