/*
 * Plays a WAV file as RTP to a loopback port pair from one dedicated thread. SendReferenceStream
 * starts the thread, which converts the file to µ-law, asks for real-time priority and calls Play.
 * Play sends an SDES to the RTCP port, then the pre-fill packets, the audio in packet-sized slices
 * and the post-fill packets, each one by PlainLoop at its absolute due time on the monotonic
 * clock. It then sleeps until the last packet has played and sends a BYE. The thread's processor
 * time is read at the end and returned.
 */
#include "bench/pacingreference.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <thread>
#include <vector>

#include "service/audio/globalaudioconversion.h"
#include "service/audio/rtppacer.h"
#include "service/audio/rtppackets.h"

namespace zentrana::bench {

namespace {

// One µ-law byte per sample at 8000 Hz; a 160-byte packet therefore moves the due time by
// 20,000,000 ns.
constexpr long kSamplePeriodNs = 125000;  // 1 / 8000 s
constexpr std::uint8_t kPrePlayFill = 0xFF;
constexpr std::uint8_t kPostPlayFill = 0x78;
constexpr TSsrc kSsrc = {0x5A, 0x45, 0x4E, 0x54};

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// Adds the packet's duration and carries whole seconds out of tv_nsec so clock_nanosleep gets a
// valid time.
void Advance(timespec& due, std::size_t samples) {
    due.tv_nsec += static_cast<long>(samples) * kSamplePeriodNs;
    while (due.tv_nsec >= 1000000000) {
        due.tv_nsec -= 1000000000;
        ++due.tv_sec;
    }
}

// clock_nanosleep returns the error number itself; an interrupted sleep is restarted to the same
// absolute time, so interruptions add no drift.
void SleepUntil(const timespec& due) {
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}

// One socket, one packet buffer, one absolute schedule.
class PlainLoop {
  public:
    // The RTCP address is the RTP port plus one.
    explicit PlainLoop(int port)
        : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)),
          rtp_(Loopback(port)),
          rtcp_(Loopback(port + 1)) {
        // First header byte of RTP version 2 with no padding, extension or CSRC; bytes 8 to 11
        // hold the fixed SSRC and never change.
        packet_[0] = 0x80;
        packet_[1] = 0;  // PCMU
        std::copy(kSsrc.begin(), kSsrc.end(), &packet_[8]);
    }
    ~PlainLoop() { ::close(socket_); }
    PlainLoop(const PlainLoop&) = delete;
    PlainLoop& operator=(const PlainLoop&) = delete;

    // The first due time is now, so the first packet goes out at once and every later one is
    // scheduled from it.
    void Start() { clock_gettime(CLOCK_MONOTONIC, &due_); }

    void SendRtcp(std::span<const std::uint8_t> packet) {
        ::sendto(socket_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&rtcp_),
                 sizeof rtcp_);
    }

    // The header and payload are written before the sleep, so only sendto remains after waking;
    // payloads may be up to 800 bytes.
    void SendOnTime(std::span<const std::uint8_t> payload) {
        WriteHeader();
        std::memcpy(&packet_[kRtpHeaderBytes], payload.data(), payload.size());
        SleepUntil(due_);
        ::sendto(socket_, packet_, kRtpHeaderBytes + payload.size(), 0,
                 reinterpret_cast<sockaddr*>(&rtp_), sizeof rtp_);
        ++sequence_;
        // The timestamp moves one per µ-law byte, i.e. per sample, so it matches the due-time
        // step.
        timestamp_ += static_cast<std::uint32_t>(payload.size());
        Advance(due_, payload.size());
    }

    // Until the last packet has played.
    void WaitForEnd() const { SleepUntil(due_); }

  private:
    void WriteHeader() {
        // Sequence and timestamp are written big-endian; the 16-bit sequence wraps from 65535 to
        // 0.
        packet_[2] = static_cast<std::uint8_t>(sequence_ >> 8);
        packet_[3] = static_cast<std::uint8_t>(sequence_);
        for (int i = 0; i < 4; ++i) {
            packet_[4 + i] = static_cast<std::uint8_t>(timestamp_ >> (24 - 8 * i));
        }
    }

    const int socket_;
    sockaddr_in rtp_;
    sockaddr_in rtcp_;
    std::uint8_t packet_[kRtpHeaderBytes + 800] = {};
    std::uint16_t sequence_ = 0;
    std::uint32_t timestamp_ = 0;
    timespec due_{};
};

void Play(const ReferenceStream& stream, std::span<const std::uint8_t> ulaw) {
    // 8 bytes per millisecond at 8000 Hz; e.g. a packetms of 20 gives 160-byte packets.
    const std::size_t packetBytes = static_cast<std::size_t>(8 * stream.plan.packetms);
    const std::vector<std::uint8_t> preFill(packetBytes, kPrePlayFill);
    const std::vector<std::uint8_t> postFill(packetBytes, kPostPlayFill);
    PlainLoop loop(stream.port);
    // Sent before Start, so the SDES takes no slot in the schedule.
    loop.SendRtcp(BuildSdes(kSsrc, std::string(kCNameLength, 'r')));
    loop.Start();
    for (int i = 0; i < stream.plan.prefillpackets; ++i) {
        loop.SendOnTime(preFill);
    }
    std::size_t offset = 0;
    // Sends full packets while more than one packet's worth remains; e.g. 500 bytes in 160-byte
    // packets go as 160, 160, 160 and then 20 below. With 320 bytes the second packet goes out
    // below; an empty file sends no audio, only the fills.
    for (; ulaw.size() - offset > packetBytes; offset += packetBytes) {
        loop.SendOnTime(ulaw.subspan(offset, packetBytes));
    }
    if (offset < ulaw.size()) {
        loop.SendOnTime(ulaw.subspan(offset));
    }
    for (int i = 0; i < stream.plan.postfillpackets; ++i) {
        loop.SendOnTime(postFill);
    }
    // Waits one packet past the last send, until the last packet's time has elapsed, before the
    // BYE.
    loop.WaitForEnd();
    loop.SendRtcp(BuildBye(kSsrc));
}

std::chrono::nanoseconds ThreadCpu() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

}  // namespace

ReferenceResult SendReferenceStream(const ReferenceStream& stream) {
    ReferenceResult result;
    // Joined at once, so capturing result and stream by reference stays valid; the processor time
    // covers only this thread's load and play.
    std::thread sender([&] {
        pthread_setname_np(pthread_self(), "RTPReference");
        // A file that cannot be loaded plays as empty audio, only pre-fill and post-fill.
        const std::vector<std::uint8_t> ulaw =
            LoadWavAsULaw(stream.audiofile).value_or(std::vector<std::uint8_t>{});
        result.realtime = RequestRealtimePriority();
        Play(stream, ulaw);
        result.cpu = ThreadCpu();
    });
    sender.join();
    return result;
}

}  // namespace zentrana::bench
