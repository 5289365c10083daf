#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "service/phones/ciscocommandthread.h"
#include "service/phones/ciscophonesendrecord.h"
#include "service/phones/multicastsendthread.h"

namespace zentrana {

// Where a page's commands and audio go; tests replace the phones' port and the RTP sender.
struct PageTransport {
    int phonePort = kPhoneExecutePort;
    RtpSenderFactory createRtpSender = TRTPSend::CreateMulticast;
};

// One page of a paging group from a WAV file: tell every phone to play the group's multicast
// stream, stream the file to the group, tell the phones to stop.
class TCiscoSendThread : public std::enable_shared_from_this<TCiscoSendThread> {
  public:
    static std::shared_ptr<TCiscoSendThread> CreateIt(
        std::vector<TCiscoPhoneSendRecord> ciscophones, const std::string& multicastaddress,
        int multicastport, const std::string& interfaceip, int ttl, const std::string& soundfile,
        int zonevolume, bool rununtilstopped, PageTransport transport = {});

    TCiscoSendThread(const TCiscoSendThread&) = delete;
    TCiscoSendThread& operator=(const TCiscoSendThread&) = delete;

    // Cuts the page short; the phones that were started still get their stop command.
    void SetStopped() { lstopped_.store(true, std::memory_order_release); }
    bool stopped() const { return lstopped_.load(std::memory_order_acquire); }
    // The page is over: the stop commands have been sent.
    bool finished() const { return finished_.load(std::memory_order_acquire); }

  private:
    using Commands = std::vector<std::shared_ptr<TCiscoCommandThread>>;

    TCiscoSendThread(std::vector<TCiscoPhoneSendRecord> ciscophones, std::string multicastaddress,
                     int multicastport, std::string interfaceip, int ttl, std::string soundfile,
                     int zonevolume, bool rununtilstopped, PageTransport transport);

    void Execute();
    Commands StartPhones();
    void WaitUntilAllSent(const Commands& starts) const;
    void PlayAudio();
    Commands StopStartedPhones(const Commands& starts);
    void WaitForStops(const Commands& stops) const;
    int VolumeOf(const TCiscoPhoneSendRecord& phone) const;

    const std::vector<TCiscoPhoneSendRecord> lciscophones_;
    const std::string lmulticastaddress_;
    const int lmulticastport_;
    const std::string linterfaceip_;
    const int lttl_;
    const std::string lsoundfile_;
    const int lzonevolume_;
    const bool lrununtilstopped_;
    const PageTransport ltransport_;

    std::atomic<bool> lstopped_{false};
    std::atomic<bool> finished_{false};
};

}  // namespace zentrana
