/*
 * Turns a timing into a run plan and plays one µ-law buffer through a TRtpStream, each packet
 * waiting on the TRtpPacer's absolute schedule, which is keyed by the samples sent so far. Play
 * drives the phases in order, and each phase helper checks the stop callback before every packet.
 * Send errors pass through Sent, which logs them. ReportDue's counter runs on across pre-play
 * silence into the audio, so the first sender report can fall early in the audio.
 */
#include "service/audio/rtprun.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "service/host/qxlogging.h"

namespace zentrana {

namespace {

constexpr int kShortestPacketMs = 20;
constexpr int kLongestPacketMs = 100;
constexpr int kNoDelayPackets = 10;
constexpr int kPacketsPerReport = 150;
constexpr int kSamplesPerMillisecond = 8;
constexpr std::uint8_t kPrePlayFill = 0xFF;  // µ-law zero
constexpr std::uint8_t kPostPlayFill = 0x78;

// Packets for `milliseconds`, rounded half to even; none for a negative time.
int PacketsFor(int milliseconds, int packetms) {
    // nearbyint follows the current rounding mode, round half to even by default: 50 ms at 20 ms
    // per packet is 2.5 and gives 2, while 70 ms gives 4.
    const double packets = std::nearbyint(static_cast<double>(milliseconds) / packetms);
    return packets > 0 ? static_cast<int>(packets) : 0;
}

}  // namespace

TRtpRunPlan PlanRun(const RtpTiming& timing, bool nodelay) {
    TRtpRunPlan plan;
    plan.packetms = std::clamp(timing.packetMs, kShortestPacketMs, kLongestPacketMs);
    plan.prefillpackets = nodelay ? kNoDelayPackets : PacketsFor(timing.preDelayMs, plan.packetms);
    plan.postfillpackets = PacketsFor(timing.postDelayMs, plan.packetms);
    return plan;
}

TRtpRun::TRtpRun(TRtpDestination& destination, TRtpRunPlan plan,
                 std::function<bool()> stoprequested)
    : destination_(destination),
      plan_(plan),
      packetbytes_(static_cast<std::size_t>(kSamplesPerMillisecond * plan.packetms)),
      stoprequested_(std::move(stoprequested)),
      stream_(destination) {}

std::uint32_t TRtpRun::Play(std::span<const std::uint8_t> ulaw) {
    // Taken before the SDES and the pre-play silence, so sender report times count from the very
    // start of the run.
    runstart_ = std::chrono::steady_clock::now();
    Sent(stream_.SendSdes());
    pacer_.Start();

    WriteLog("SIP RTP Send - Sending pre-play silence");
    SendSilence(plan_.prefillpackets, kPrePlayFill, true);

    WriteLog("SIP RTP Send - Sending WAV file in uLaw");
    const std::optional<std::size_t> sent = SendWholePackets(ulaw);
    // A send error (nullopt) skips the tail, but post-play silence is still tried.
    if (sent && !stoprequested_()) {
        SendTail(ulaw.subspan(*sent));
    }

    WriteLog("SIP RTP Send - Sending post-play silence");
    SendSilence(plan_.postfillpackets, kPostPlayFill, false);
    if (!stoprequested_()) {
        // The BYE closes the stream once its last packet has played.
        pacer_.WaitForPacket(stream_.samplessent());
    }
    Sent(stream_.SendBye());
    return stream_.packetssent();
}

void TRtpRun::SendSilence(int count, std::uint8_t fill, bool countsforreports) {
    const std::vector<std::uint8_t> silence(packetbytes_, fill);
    for (int packet = 0; packet < count && !stoprequested_(); ++packet) {
        if (countsforreports) {
            ReportDue();
        }
        if (!SendPacketOnTime(silence)) {
            return;
        }
    }
}

std::optional<std::size_t> TRtpRun::SendWholePackets(std::span<const std::uint8_t> ulaw) {
    std::size_t offset = 0;
    // The comparison is strictly greater, so a non-empty buffer always leaves at least one byte
    // for SendTail: 320 bytes at 160 per packet go out as one whole packet and a 160-byte tail,
    // and an empty buffer sends nothing here.
    while (ulaw.size() - offset > packetbytes_ && !stoprequested_()) {
        const bool reportDue = ReportDue();
        pacer_.WaitForPacket(stream_.samplessent());
        std::optional<TSenderReportPacket> report;
        if (reportDue) {
            // Built after the wait, so its wall-clock and RTP times match the moment of sending,
            // but it is sent after the audio packet, and its counts leave out that packet.
            report = stream_.SenderReport(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - runstart_));
        }
        if (!Sent(stream_.SendAudio(ulaw.subspan(offset, packetbytes_)))) {
            return std::nullopt;
        }
        offset += packetbytes_;
        if (report && !Sent(stream_.SendRtcp(*report))) {
            return std::nullopt;
        }
    }
    return offset;
}

void TRtpRun::SendTail(std::span<const std::uint8_t> tail) {
    if (!tail.empty()) {
        SendPacketOnTime(tail);
    }
}

bool TRtpRun::SendPacketOnTime(std::span<const std::uint8_t> payload) {
    pacer_.WaitForPacket(stream_.samplessent());
    return Sent(stream_.SendAudio(payload));
}

bool TRtpRun::Sent(std::error_code error) {
    if (error) {
        WriteLog("Error sending RTP audio to: " + destination_.host() +
                 " Error: " + error.message());
    }
    return !error;
}

bool TRtpRun::ReportDue() {
    if (++reportcounter_ < kPacketsPerReport) {
        return false;
    }
    reportcounter_ = 0;
    return true;
}

}  // namespace zentrana
