#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "service/phones/ciscocommandthread.h"
#include "service/phones/ciscophonesendrecord.h"
#include "service/phones/multicastsendthread.h"
#include "service/phones/pagejournal.h"

namespace zentrana {

// Where a page's commands and audio go; tests replace the phones' port and the RTP sender.
struct PageTransport {
    int phonePort = kPhoneExecutePort;
    RtpSenderFactory createRtpSender = TRTPSend::CreateMulticast;
};

// What a page takes from the settings, as they are when it starts.
struct PageSettings {
    // For phones without a user name or password of their own.
    PhoneCredential defaultCredential;
    int packetMs = 20;
    int postDelayMs = 1000;
};

// One page of a paging group from a WAV file, on a thread that the page owns: tell every phone
// to play the group's multicast stream, stream the file to the group, tell the phones to stop.
// Dropping the last reference cuts the page short and waits until its stop commands are out.
class TCiscoSendThread {
  public:
    static std::shared_ptr<TCiscoSendThread> CreateIt(
        std::vector<TCiscoPhoneSendRecord> ciscophones, const std::string& multicastaddress,
        int multicastport, const std::string& interfaceip, int ttl, const std::string& soundfile,
        int zonevolume, bool rununtilstopped, PageSettings settings, PageTransport transport = {},
        std::optional<PageBegin> history = std::nullopt);

    TCiscoSendThread(const TCiscoSendThread&) = delete;
    TCiscoSendThread& operator=(const TCiscoSendThread&) = delete;

    ~TCiscoSendThread();

    // Cuts the page short; the phones that were started still get their stop command.
    void SetStopped() { worker_.request_stop(); }
    bool stopped() const { return worker_.get_stop_token().stop_requested(); }
    // The page is over: the stop commands have been sent.
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // The page's thread is done, its history written too: letting go of the page now does not
    // wait.
    bool ended() const { return ended_.load(std::memory_order_acquire); }

  private:
    using Commands = std::vector<std::shared_ptr<TCiscoCommandThread>>;

    TCiscoSendThread(std::vector<TCiscoPhoneSendRecord> ciscophones, std::string multicastaddress,
                     int multicastport, std::string interfaceip, int ttl, std::string soundfile,
                     int zonevolume, bool rununtilstopped, PageSettings settings,
                     PageTransport transport, std::optional<PageBegin> history);

    void Execute(std::stop_token stop);
    // Returns the RTP packets sent to the group.
    std::int64_t RunPage();
    void StartJournal();
    bool StopRequested() const { return stop_.stop_requested(); }
    // Sleeps for step, or less when the page is cut short.
    void Pause(std::chrono::milliseconds step) const;
    Commands StartPhones();
    void WaitUntilAllSent(const Commands& starts) const;
    std::shared_ptr<TMultiCastSendThread> PlayAudio();
    static std::int64_t PacketsOf(const std::shared_ptr<TMultiCastSendThread>& audio);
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
    const PageSettings lsettings_;
    const PageTransport ltransport_;
    // The page goes into the history when it is given.
    const std::optional<PageBegin> lhistory_;
    std::unique_ptr<PageJournal> journal_;  // the worker's

    std::atomic<bool> finished_{false};
    std::atomic<bool> ended_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable_any wake_;
    std::stop_token stop_;  // the worker's; set and read on the worker only
    // Last, so that it is joined before anything the worker uses goes away.
    std::jthread worker_;
};

}  // namespace zentrana
