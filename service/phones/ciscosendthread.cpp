#include "service/phones/ciscosendthread.h"

#include <chrono>
#include <thread>

#include "service/host/globals.h"
#include "service/host/qxlogging.h"

namespace zentrana {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kCommandPoll = std::chrono::milliseconds(20);
constexpr auto kAudioPoll = std::chrono::milliseconds(30);
// The phones' answers to the last commands: they read for up to 2 s after writing.
constexpr auto kAnswerWait = TCiscoCommandThread::kAnswerTimeout + std::chrono::milliseconds(500);
// A start command ends its attempt within its connect time-out once the loop has taken it up;
// the margin covers a loop that is busy with a large page.
constexpr auto kStartAttemptLimit =
    TCiscoCommandThread::kConnectTimeout + std::chrono::milliseconds(2000);

}  // namespace

TCiscoSendThread::TCiscoSendThread(std::vector<TCiscoPhoneSendRecord> ciscophones,
                                   std::string multicastaddress, int multicastport,
                                   std::string interfaceip, int ttl, std::string soundfile,
                                   int zonevolume, bool rununtilstopped, PageSettings settings,
                                   PageTransport transport, std::optional<PageBegin> history)
    : lciscophones_(std::move(ciscophones)),
      lmulticastaddress_(std::move(multicastaddress)),
      lmulticastport_(multicastport),
      linterfaceip_(std::move(interfaceip)),
      lttl_(ttl),
      lsoundfile_(std::move(soundfile)),
      lzonevolume_(zonevolume),
      lrununtilstopped_(rununtilstopped),
      lsettings_(std::move(settings)),
      ltransport_(std::move(transport)),
      lhistory_(std::move(history)) {}

std::shared_ptr<TCiscoSendThread> TCiscoSendThread::CreateIt(
    std::vector<TCiscoPhoneSendRecord> ciscophones, const std::string& multicastaddress,
    int multicastport, const std::string& interfaceip, int ttl, const std::string& soundfile,
    int zonevolume, bool rununtilstopped, PageSettings settings, PageTransport transport,
    std::optional<PageBegin> history) {
    std::shared_ptr<TCiscoSendThread> thread(
        new TCiscoSendThread(std::move(ciscophones), multicastaddress, multicastport, interfaceip,
                             ttl, soundfile, zonevolume, rununtilstopped, std::move(settings),
                             std::move(transport), std::move(history)));
    thread->worker_ =
        std::jthread([raw = thread.get()](std::stop_token stop) { raw->Execute(std::move(stop)); });
    return thread;
}

TCiscoSendThread::~TCiscoSendThread() {
    SetStopped();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void TCiscoSendThread::Pause(std::chrono::milliseconds step) const {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, stop_, step, [] { return false; });
}

void TCiscoSendThread::Execute(std::stop_token stop) {
    stop_ = std::move(stop);
    const std::int64_t packets = RunPage();
    finished_.store(true, std::memory_order_release);
    if (journal_) {
        // After finished: the phones' last answers come in up to 2 s after the last write.
        journal_->Finish(packets, Clock::now() + kAnswerWait);
    }
    if (lrununtilstopped_) {
        while (!StopRequested() && !IsServiceStopping()) {
            Pause(kCommandPoll);
        }
    }
    ended_.store(true, std::memory_order_release);
}

std::int64_t TCiscoSendThread::RunPage() {
    std::shared_ptr<TMultiCastSendThread> audio;
    try {
        StartJournal();
        WriteLog("CiscoSendThread: Sending start to Cisco phones");
        const Commands starts = StartPhones();
        WaitUntilAllSent(starts);
        WriteLog("CiscoSendThread: Sending audio to Cisco phones");
        // Kept until the stop commands are out, so that the audio winds down alongside them.
        audio = PlayAudio();
        WriteLog("CiscoSendThread: Sending stop to Cisco phones");
        WaitForStops(StopStartedPhones(starts));
    } catch (const std::exception& error) {
        WriteLog(std::string("CiscoSendThread: ") + error.what());
    }
    return PacketsOf(audio);
}

// The audio thread counts its packets once its RTP sender has closed the stream, which it
// does soon after it is told to stop.
std::int64_t TCiscoSendThread::PacketsOf(const std::shared_ptr<TMultiCastSendThread>& audio) {
    if (!audio) {
        return 0;
    }
    audio->SetStopped();
    while (!audio->ended()) {
        std::this_thread::sleep_for(kCommandPoll);
    }
    return audio->packetssent();
}

void TCiscoSendThread::StartJournal() {
    if (!lhistory_) {
        return;
    }
    PageBegin begin = *lhistory_;
    begin.start = std::chrono::system_clock::now();
    std::vector<PageJournal::Phone> phones;
    for (const auto& phone : lciscophones_) {
        phones.push_back({phone.name, phone.ciscoip});
    }
    journal_ = std::make_unique<PageJournal>(std::move(begin), std::move(phones));
}

int TCiscoSendThread::VolumeOf(const TCiscoPhoneSendRecord& phone) const {
    return phone.volume == -1 ? lzonevolume_ : phone.volume;
}

// All commands are handed to the command loop one after another without waiting, so they go
// out in parallel.
TCiscoSendThread::Commands TCiscoSendThread::StartPhones() {
    Commands starts;
    starts.reserve(lciscophones_.size());
    for (std::size_t i = 0; i < lciscophones_.size(); ++i) {
        const auto& phone = lciscophones_[i];
        starts.push_back(TCiscoCommandThread::CreateStart(
            phone.ciscoip, lmulticastaddress_, lmulticastport_, VolumeOf(phone), phone.username,
            phone.password, lsettings_.defaultCredential, ltransport_.phonePort,
            journal_ ? journal_->StartCallback(i) : nullptr));
    }
    return starts;
}

// Only makes sure that every phone's connection attempt has begun before the audio starts.
void TCiscoSendThread::WaitUntilAllSent(const Commands& starts) const {
    for (const auto& start : starts) {
        while (!start->commandsent() && !StopRequested()) {
            Pause(kCommandPoll);
        }
    }
}

std::shared_ptr<TMultiCastSendThread> TCiscoSendThread::PlayAudio() {
    const auto audio = TMultiCastSendThread::CreateIt(
        lmulticastaddress_, lmulticastport_, linterfaceip_, lttl_, kPcm16Mono44100, kULawMono8000,
        lsoundfile_, false, lsettings_.packetMs, lsettings_.postDelayMs,
        ltransport_.createRtpSender);
    while (!audio->sendfinished() && !StopRequested()) {
        Pause(kAudioPoll);
    }
    audio->SetStopped();
    return audio;
}

// Waits for every start attempt to end before choosing whom to stop: a page whose audio ended
// at once (invalid group, missing file, stopped early) would otherwise leave the phones that
// connect a moment later playing a stream that never comes. Phones are stopped as their attempts
// end, so an unreachable phone delays nobody's stop command.
TCiscoSendThread::Commands TCiscoSendThread::StopStartedPhones(const Commands& starts) {
    const auto limit = Clock::now() + kStartAttemptLimit;
    std::vector<std::size_t> pending(starts.size());
    for (std::size_t i = 0; i < pending.size(); ++i) {
        pending[i] = i;
    }
    Commands stops;
    while (!pending.empty()) {
        const bool lastPass = Clock::now() >= limit;
        std::vector<std::size_t> stillConnecting;
        for (const std::size_t i : pending) {
            const auto& start = starts[i];
            if (!start->finished() && !lastPass) {
                stillConnecting.push_back(i);
                continue;
            }
            if (start->finished() && !start->commandfailed()) {
                const auto& phone = lciscophones_[i];
                stops.push_back(TCiscoCommandThread::CreateStop(
                    phone.ciscoip, phone.username, phone.password, lsettings_.defaultCredential,
                    ltransport_.phonePort, journal_ ? journal_->StopCallback(i) : nullptr));
            } else if (journal_) {
                journal_->NoStop(i);
            }
            start->SetStopped();
        }
        pending = std::move(stillConnecting);
        if (!pending.empty()) {
            std::this_thread::sleep_for(kCommandPoll);
        }
    }
    return stops;
}

void TCiscoSendThread::WaitForStops(const Commands& stops) const {
    for (const auto& stop : stops) {
        while (!stop->finished() && !StopRequested()) {
            Pause(kCommandPoll);
        }
        stop->SetStopped();
    }
}

}  // namespace zentrana
