#include "service/audio/rtpsend.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "service/audio/globalaudioconversion.h"
#include "service/audio/rtpdestination.h"
#include "service/audio/rtppacer.h"
#include "service/audio/rtprun.h"
#include "service/host/qxlogging.h"

namespace zentrana {

namespace {

struct TRTPSendConfig {
    std::string host;
    int port = 0;
    int ttl = 0;
    int localport = 0;
    std::string audiofile;
    bool nodelay = false;
    int rtpportcnt = 1;
    RtpTiming timing;
    std::string interfaceip;
    WaveFormat informat;
    WaveFormat outformat;
};

// The sender owns its thread: dropping the last reference stops the stream (its BYE still
// goes out) and waits for the thread to end.
class TRTPSendThread final : public TRTPSend {
  public:
    static std::shared_ptr<TRTPSend> Start(TRTPSendConfig config) {
        WriteLog("RTP Send: Creating RTP Session : Port " + std::to_string(config.port));
        auto sender = std::shared_ptr<TRTPSendThread>(new TRTPSendThread(std::move(config)));
        sender->worker_ =
            std::jthread([raw = sender.get()](std::stop_token stop) { raw->Execute(stop); });
        return sender;
    }

    void SetStopped() override { Raise(lstopped_); }
    bool wavfinished() const override { return lwavfinished_.load(std::memory_order_acquire); }
    bool finished() const override { return lfinished_.load(std::memory_order_acquire); }
    void Terminate() override { worker_.request_stop(); }
    std::int64_t packetssent() const override {
        return packetssent_.load(std::memory_order_acquire);
    }

  private:
    explicit TRTPSendThread(TRTPSendConfig config) : config_(std::move(config)) {}

    void Execute(std::stop_token stop) noexcept {
        stop_ = std::move(stop);
        pthread_setname_np(pthread_self(), "RTPSend");
        try {
            OpenAndRun();
        } catch (const std::exception& error) {
            WriteLog(std::string("RTPSend: ") + error.what());
            Raise(lwavfinished_);
        } catch (...) {
            WriteLog("RTPSend: Unknown error");
            Raise(lwavfinished_);
        }
        WaitUntilStopped();
        destination_.Close();
        Raise(lfinished_);
    }

    void OpenAndRun() {
        WriteLog(config_.localport <= 0
                     ? std::string("Opening RTCP Port")
                     : "Opening RTCP Port: " + std::to_string(config_.localport + 1));
        const bool open = destination_.Open(config_.host, config_.port, config_.rtpportcnt,
                                            config_.ttl, config_.interfaceip);
        WriteLog("Opening RTP Port: " + std::to_string(config_.localport));
        if (StopRequested()) {
            return;
        }
        if (!open) {
            // Nothing can be sent; the owner learns at once that the stream is over.
            Raise(lwavfinished_);
            return;
        }
        Run();
    }

    void Run() {
        std::vector<std::uint8_t> ulaw;
        if (std::optional<std::vector<std::uint8_t>> loaded = LoadAudio()) {
            ulaw = std::move(*loaded);
        } else {
            Raise(lwavfinished_);
            WaitUntilStopped();
        }
        // Only the pacing needs to be ahead of the normal threads: converting a long file at
        // real-time priority would hold a processor away from all of them (the phone commands
        // of the same page among them) for as long as it takes.
        RequestRealtimePriority();
        const std::uint32_t packets =
            TRtpRun(destination_, PlanRun(config_.timing, config_.nodelay), [this] {
                return StopRequested();
            }).Play(ulaw);
        packetssent_.store(packets, std::memory_order_release);
        WriteLog("SIP RTP Send - Finished sending WAV file");
        Raise(lwavfinished_);
        WaitUntilStopped();
        ulaw = {};
        WriteLog("RTPSend: Finished converting audio to uLaw");
    }

    // The file as µ-law; nullopt when it cannot be read. A file that cannot be converted
    // plays as silence.
    std::optional<std::vector<std::uint8_t>> LoadAudio() {
        try {
            return LoadWavAsULaw(config_.audiofile);
        } catch (const std::exception& error) {
            WriteLog("RTPSend: Unable to convert audio file: " + config_.audiofile + " " +
                     error.what());
            return std::vector<std::uint8_t>{};
        }
    }

    bool StopRequested() const {
        return lstopped_.load(std::memory_order_acquire) || stop_.stop_requested();
    }

    void Raise(std::atomic<bool>& flag) {
        flag.store(true, std::memory_order_release);
        { std::lock_guard lock(mutex_); }
        wake_.notify_all();
    }

    // Both ways of stopping wake the wait, so it needs no time-out.
    void WaitUntilStopped() {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, stop_, [this] { return StopRequested(); });
    }

    const TRTPSendConfig config_;
    TRtpDestination destination_;
    std::atomic<bool> lstopped_{false};
    std::atomic<bool> lwavfinished_{false};
    std::atomic<bool> lfinished_{false};
    std::atomic<std::int64_t> packetssent_{0};
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::stop_token stop_;  // the worker's; set and read on the worker only
    // Last, so that it is joined before anything the worker uses goes away.
    std::jthread worker_;
};

// What both kinds of stream share: where it goes and what it plays.
TRTPSendConfig StreamOf(const std::string& host, int port, int ttl, const WaveFormat& informat,
                        const WaveFormat& outformat, const std::string& audiofile,
                        const RtpTiming& timing) {
    TRTPSendConfig config;
    config.host = host;
    config.port = port;
    config.ttl = ttl;
    config.audiofile = audiofile;
    config.timing = timing;
    config.informat = informat;
    config.outformat = outformat;
    return config;
}

}  // namespace

std::shared_ptr<TRTPSend> TRTPSend::CreateMulticast(const std::string& host, int port, int ttl,
                                                    const WaveFormat& informat,
                                                    const WaveFormat& outformat,
                                                    const std::string& audiofile,
                                                    const RtpTiming& timing,
                                                    const std::string& interfaceip) {
    TRTPSendConfig config = StreamOf(host, port, ttl, informat, outformat, audiofile, timing);
    config.interfaceip = interfaceip;
    return TRTPSendThread::Start(std::move(config));
}

std::shared_ptr<TRTPSend> TRTPSend::CreateIt(const std::string& host, int port, int ttl,
                                             int localport, const WaveFormat& informat,
                                             const WaveFormat& outformat,
                                             const std::string& audiofile, bool nodelay,
                                             int rtpportcnt, const RtpTiming& timing) {
    TRTPSendConfig config = StreamOf(host, port, ttl, informat, outformat, audiofile, timing);
    config.localport = localport;
    config.nodelay = nodelay;
    config.rtpportcnt = rtpportcnt;
    return TRTPSendThread::Start(std::move(config));
}

}  // namespace zentrana
