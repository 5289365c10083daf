#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "service/audio/rtpsend.h"
#include "service/audio/waveformat.h"

namespace zentrana {

// Creates the RTP sender of a page; the service uses TRTPSend::CreateMulticast.
using RtpSenderFactory = std::function<std::shared_ptr<TRTPSend>(
    const std::string& host, int port, int ttl, const WaveFormat& informat,
    const WaveFormat& outformat, const std::string& audiofile, const RtpTiming& timing,
    const std::string& interfaceip)>;

// The audio phase of a page, on a thread that it owns: joins the multicast group on the
// interface for the length of the send and plays the WAV file to the group through an RTP
// sender, with the packet size and the silence after the audio that it is given. The service's
// stop cuts the send short. Dropping
// the last reference stops the send and waits for the thread to end.
class TMultiCastSendThread {
  public:
    // Silence before the audio, so that the phones are listening when it starts.
    static constexpr int kPreDelayMs = 1000;

    static std::shared_ptr<TMultiCastSendThread> CreateIt(
        const std::string& multicastip, int multicastport, const std::string& interfaceip, int ttl,
        const WaveFormat& inputformat, const WaveFormat& outputformat, const std::string& audiofile,
        bool rununtilstopped, int packetMs, int postDelayMs,
        RtpSenderFactory createRtpSender = TRTPSend::CreateMulticast);

    TMultiCastSendThread(const TMultiCastSendThread&) = delete;
    TMultiCastSendThread& operator=(const TMultiCastSendThread&) = delete;

    ~TMultiCastSendThread();

    // Ends the send (and the thread); the RTP sender still closes its stream.
    void SetStopped();
    void Terminate() { SetStopped(); }
    // The send is over (also when it could not start).
    bool sendfinished() const { return lsendfinished_.load(std::memory_order_acquire); }
    // The thread has ended.
    bool ended() const { return lended_.load(std::memory_order_acquire); }
    // The RTP packets sent to the group; known once the send is over.
    std::int64_t packetssent() const { return lpacketssent_.load(std::memory_order_acquire); }

  private:
    TMultiCastSendThread(std::string multicastip, int multicastport, std::string interfaceip,
                         int ttl, const WaveFormat& inputformat, const WaveFormat& outputformat,
                         std::string audiofile, bool rununtilstopped, RtpTiming timing,
                         RtpSenderFactory createRtpSender);

    void Execute(std::stop_token stop);
    void SendThroughRtpSender();
    bool Released() const;
    // Sleeps for step, or less when a stop is requested.
    void Pause(std::chrono::milliseconds step);

    const std::string lmulticastip_;
    const int lmulticastport_;
    const std::string linterfaceip_;
    const int lttl_;
    const WaveFormat linputformat_;
    const WaveFormat loutputformat_;
    const std::string laudiofile_;
    const bool lrununtilstopped_;
    const RtpTiming ltiming_;
    const RtpSenderFactory lcreateRtpSender_;

    std::atomic<bool> lsendfinished_{false};
    std::atomic<bool> lended_{false};
    std::atomic<std::int64_t> lpacketssent_{0};
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::stop_token stop_;  // the worker's; set and read on the worker only
    // Last, so that it is joined before anything the worker uses goes away.
    std::jthread worker_;
};

}  // namespace zentrana
