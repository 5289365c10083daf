#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "service/audio/rtpsend.h"
#include "service/audio/waveformat.h"

namespace zentrana {

// Creates the RTP sender of a page; the service uses TRTPSend::CreateMulticast.
using RtpSenderFactory = std::function<std::shared_ptr<TRTPSend>(
    const std::string& host, int port, int ttl, const WaveFormat& informat,
    const WaveFormat& outformat, const std::string& audiofile, int predelay,
    const std::string& interfaceip)>;

// The audio phase of a page: joins the multicast group on the interface for the length of the
// send and plays the WAV file to the group through an RTP sender.
class TMultiCastSendThread : public std::enable_shared_from_this<TMultiCastSendThread> {
  public:
    // Silence before the audio, so that the phones are listening when it starts.
    static constexpr int kPreDelayMs = 1000;

    static std::shared_ptr<TMultiCastSendThread> CreateIt(
        const std::string& multicastip, int multicastport, const std::string& interfaceip, int ttl,
        const WaveFormat& inputformat, const WaveFormat& outputformat, const std::string& audiofile,
        bool rununtilstopped, RtpSenderFactory createRtpSender = TRTPSend::CreateMulticast);

    TMultiCastSendThread(const TMultiCastSendThread&) = delete;
    TMultiCastSendThread& operator=(const TMultiCastSendThread&) = delete;

    // Ends the send; the RTP sender still closes its stream.
    void SetStopped() { lstopped_.store(true, std::memory_order_release); }
    void Terminate() { lterminated_.store(true, std::memory_order_release); }
    // The send is over (also when it could not start).
    bool sendfinished() const { return lsendfinished_.load(std::memory_order_acquire); }
    // The thread has ended.
    bool ended() const { return lended_.load(std::memory_order_acquire); }

  private:
    TMultiCastSendThread(std::string multicastip, int multicastport, std::string interfaceip,
                         int ttl, const WaveFormat& inputformat, const WaveFormat& outputformat,
                         std::string audiofile, bool rununtilstopped,
                         RtpSenderFactory createRtpSender);

    void Execute();
    void SendThroughRtpSender();
    bool Released() const;

    const std::string lmulticastip_;
    const int lmulticastport_;
    const std::string linterfaceip_;
    const int lttl_;
    const WaveFormat linputformat_;
    const WaveFormat loutputformat_;
    const std::string laudiofile_;
    const bool lrununtilstopped_;
    const RtpSenderFactory lcreateRtpSender_;

    std::atomic<bool> lstopped_{false};
    std::atomic<bool> lterminated_{false};
    std::atomic<bool> lsendfinished_{false};
    std::atomic<bool> lended_{false};
};

}  // namespace zentrana
