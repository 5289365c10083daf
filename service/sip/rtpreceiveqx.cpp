#include "service/sip/rtpreceiveqx.h"

#include <algorithm>
#include <array>
#include <asio/ip/udp.hpp>
#include <asio/post.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "service/audio/rtpdestination.h"
#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/phones/ciscocommandthread.h"
#include "service/sip/callersource.h"
#include "service/sip/dtmfkeys.h"
#include "service/sip/packetbacklog.h"
#include "service/sip/relaygroup.h"
#include "service/storage/pagegroup.h"
#include "service/storage/threaddb.h"
#include "service/storage/zonetable.h"

namespace zentrana {

namespace {

// Datagrams longer than this are not forwarded; one byte more tells them apart.
constexpr std::size_t kReceiveBufferSize = 600;
constexpr int kPcmuPayloadType = 0;
constexpr std::uint8_t kMarkerBit = 0x80;
constexpr std::int64_t kForwardLogInterval = 50;
static_assert(kReceiveBufferSize <= PacketBacklog::kMaxPacketSize,
              "every packet the relay forwards fits into its backlog");

// How often the relay's thread looks at the previous relay and at the service's stop.
constexpr auto kPreviousPoll = std::chrono::milliseconds(20);
constexpr auto kServicePoll = std::chrono::milliseconds(50);
// A start command reports its connection attempt within microseconds; the next phone follows.
constexpr auto kCommandSentPoll = std::chrono::milliseconds(1);
// The phones' answers to the stop commands: a connection attempt, then up to 2 s of answer.
constexpr auto kAnswerWait = TCiscoCommandThread::kConnectTimeout +
                             TCiscoCommandThread::kAnswerTimeout + std::chrono::milliseconds(500);

int PayloadType(std::span<const std::uint8_t> datagram) {
    return datagram.size() < 2 ? kPcmuPayloadType : datagram[1] & ~kMarkerBit;
}

class TRtpRelay final : public TRTPReceiveQX, public std::enable_shared_from_this<TRtpRelay> {
  public:
    TRtpRelay(asio::io_context& events, int sipzoneid, RelayOptions options,
              std::shared_ptr<TRTPReceiveQX> previous)
        : events_(events),
          lsipzoneid_(sipzoneid),
          options_(std::move(options)),
          previous_(std::move(previous)),
          socket_(events),
          source_(options_.media),
          // The tied group's destination is looked up as soon as the previous relay is done.
          lookups_(sipzoneid >= 0 ? 1 : 0) {}

    ~TRtpRelay() override { SetStopped(); }

    TRtpRelay(const TRtpRelay&) = delete;
    TRtpRelay& operator=(const TRtpRelay&) = delete;

    bool Open();
    void Start();

    void SetStopped() override;
    bool stopped() const override { return lstopped_.load(std::memory_order_acquire); }
    bool finished() const override { return finished_.load(std::memory_order_acquire); }
    std::int64_t packetnum() const override { return lpacketnum_.load(std::memory_order_relaxed); }
    std::int64_t dropped() const override { return ldropped_.load(std::memory_order_relaxed); }
    bool ended() const override { return ended_.load(std::memory_order_acquire); }
    void SetSource(const CallerMedia& media) override;
    void PressKey(char key) override;
    std::chrono::steady_clock::time_point lastmedia() const override { return lastmedia_; }
    void MarkCallerSilent() override { callerSilent_.store(true, std::memory_order_release); }

    // Failed to open the port: nothing to stop, no page.
    void FinishAtOnce() {
        previous_.reset();
        finished_.store(true, std::memory_order_release);
        ended_.store(true, std::memory_order_release);
    }

  private:
    // On the event loop.
    void Receive();
    void OnDatagram(std::span<const std::uint8_t> datagram);
    void Drop();
    void CountKey(std::span<const std::uint8_t> datagram);
    void AddKey(char key);
    void Forward(std::span<const std::uint8_t> datagram);
    void Send(std::span<const std::uint8_t> datagram);
    void HandOver(std::string code);
    void EndLookup(std::optional<std::shared_ptr<TRtpDestination>> destination);

    // On the relay's thread.
    void Run();
    bool WaitForPrevious();
    void ReleasePreviousOnceEnded();
    void WaitUntilPreviousEnded();
    void StopPhones();
    void FinishPages();
    std::optional<std::string> NextCode();
    template <typename Work>
    void LookUp(Work work);
    void PageKeyedCode(const std::string& code);
    void StartGroup(int ciscozoneid);
    void UseDestination(std::shared_ptr<TRtpDestination> destination);
    void AnswerLookup(std::optional<std::shared_ptr<TRtpDestination>> destination);
    LivePage& PageOf(RelayGroup loaded, std::int64_t packets);
    void StartPhones(LivePage& page);
    void WaitUntilSent(const TCiscoCommandThread& command);
    bool StopRequested();
    template <typename Work>
    void Guarded(Work work);
    TThreadDB& Db();

    asio::io_context& events_;
    const int lsipzoneid_;
    const RelayOptions options_;
    std::shared_ptr<TRTPReceiveQX> previous_;

    std::atomic<std::int64_t> lpacketnum_{0};
    std::atomic<std::int64_t> ldropped_{0};
    std::atomic<bool> lstopped_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> callerSilent_{false};

    // Used on the event loop only.
    asio::ip::udp::socket socket_;
    std::array<std::uint8_t, kReceiveBufferSize + 1> buffer_{};
    asio::ip::udp::endpoint sender_;
    CallerSource source_;
    std::chrono::steady_clock::time_point lastmedia_ = std::chrono::steady_clock::now();
    DtmfKeys keys_;
    KeyedCode code_;
    std::optional<std::string> extension_;
    std::shared_ptr<TRtpDestination> destination_;
    // Destinations the relay's thread is looking up (a keyed code, the tied group); the audio
    // waits in the backlog meanwhile.
    int lookups_;
    PacketBacklog backlog_;

    // The loop hands the relay's thread keyed codes and the stop.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> codes_;
    bool stopRequested_ = false;

    // Used on the relay's thread only.
    std::optional<TThreadDB> db_;
    std::vector<std::unique_ptr<LivePage>> pages_;
    // The lookup under way has told the loop its destination.
    bool lookupAnswered_ = false;

    // Last, so that it is joined before anything the thread uses goes away.
    std::jthread worker_;
};

bool TRtpRelay::Open() {
    WriteLog("Opening RTP Port: " + std::to_string(options_.localport));
    std::error_code error;
    socket_.open(asio::ip::udp::v4(), error);
    if (!error) {
        socket_.set_option(asio::socket_base::broadcast(true), error);
    }
    if (!error) {
        socket_.bind({asio::ip::address_v4::any(), static_cast<unsigned short>(options_.localport)},
                     error);
    }
    if (error) {
        WriteLog("SIP RTP Client: Unable to open port");
        socket_.close(error);
        return false;
    }
    return true;
}

void TRtpRelay::Start() {
    if (!source_.usable()) {
        WriteLog("RTP Receive: The caller's media " + source_.announced() +
                 " is no IPv4 address that sends: nothing will be relayed");
    }
    Receive();
    worker_ = std::jthread([this] { Run(); });
}

void TRtpRelay::SetStopped() {
    if (lstopped_.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    std::error_code ignored;
    socket_.close(ignored);
    destination_.reset();
    backlog_.Clear();
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
}

void TRtpRelay::SetSource(const CallerMedia& media) {
    WriteLog("RTP Receive: Caller's media moved to " + media.address + ":" +
             std::to_string(media.port));
    source_.Reset(media);
    lastmedia_ = std::chrono::steady_clock::now();
}

void TRtpRelay::PressKey(char key) {
    if (!stopped()) {
        AddKey(key);
    }
}

void TRtpRelay::Receive() {
    socket_.async_receive_from(
        asio::buffer(buffer_), sender_,
        [weak = weak_from_this()](const std::error_code& error, std::size_t size) {
            const auto self = weak.lock();
            if (!self || self->stopped()) {
                return;
            }
            if (!error) {
                self->OnDatagram(std::span<const std::uint8_t>(self->buffer_.data(), size));
            }
            self->Receive();
        });
}

void TRtpRelay::OnDatagram(std::span<const std::uint8_t> datagram) {
    if (!source_.Accepts(sender_)) {
        Drop();
        return;
    }
    lastmedia_ = std::chrono::steady_clock::now();
    if (datagram.size() > kReceiveBufferSize) {
        return;
    }
    if (PayloadType(datagram) != kPcmuPayloadType) {
        CountKey(datagram);
        return;
    }
    if (extension_) {
        HandOver(*std::exchange(extension_, std::nullopt));
    }
    Forward(datagram);
}

// Only the first stranger of a call is logged: a flood must not flood the log too.
void TRtpRelay::Drop() {
    if (ldropped_.fetch_add(1, std::memory_order_relaxed) == 0) {
        WriteLog("RTP Receive: Dropping RTP from " + sender_.address().to_string() + ":" +
                 std::to_string(sender_.port()) + ", not the caller's media " +
                 source_.announced());
    }
}

void TRtpRelay::CountKey(std::span<const std::uint8_t> datagram) {
    if (PayloadType(datagram) != kTelephoneEventPayloadType) {
        return;
    }
    const auto event = ReadTelephoneEvent(datagram);
    if (!event) {
        return;
    }
    if (const auto key = keys_.Press(*event)) {
        AddKey(*key);
    }
}

// A completed code is handed to the relay's thread with the next audio packet.
void TRtpRelay::AddKey(char key) {
    if (auto code = code_.Add(key)) {
        extension_ = std::move(code);
    }
}

void TRtpRelay::Forward(std::span<const std::uint8_t> datagram) {
    if (lookups_ > 0) {
        backlog_.Push(datagram);
        return;
    }
    if (destination_) {
        Send(datagram);
    }
}

void TRtpRelay::Send(std::span<const std::uint8_t> datagram) {
    const auto count = lpacketnum_.fetch_add(1, std::memory_order_relaxed) + 1;
    destination_->SendRtp(datagram);
    if (count % kForwardLogInterval == 0) {
        WriteLog("RTP Receive: Forwarding call to multicast");
    }
}

void TRtpRelay::HandOver(std::string code) {
    ++lookups_;
    {
        std::lock_guard lock(mutex_);
        codes_.push_back(std::move(code));
    }
    wake_.notify_all();
}

// destination: the one the lookup found (none when it found no group), or nothing when the
// audio stays where it went (a code of no zone). The audio that waited goes there first.
void TRtpRelay::EndLookup(std::optional<std::shared_ptr<TRtpDestination>> destination) {
    if (destination) {
        destination_ = std::move(*destination);
    }
    --lookups_;
    backlog_.Drain([this](std::span<const std::uint8_t> datagram) {
        if (destination_) {
            Send(datagram);
        }
    });
}

void TRtpRelay::Run() {
    const bool go = WaitForPrevious();
    if (lsipzoneid_ >= 0) {
        LookUp([&] {
            if (go) {
                WriteLog("RTP Receive: SIP sending page");
                StartGroup(lsipzoneid_);
            }
        });
    }
    while (const auto code = NextCode()) {
        LookUp([&] { PageKeyedCode(*code); });
    }
    StopPhones();
    db_.reset();
    finished_.store(true, std::memory_order_release);
    FinishPages();
    WaitUntilPreviousEnded();
    ended_.store(true, std::memory_order_release);
}

void TRtpRelay::StopPhones() {
    if (pages_.empty()) {
        return;
    }
    WriteLog("Stopping media listening on Cisco phones");
    for (const auto& page : pages_) {
        page->StopPhones({options_.defaultCredential, options_.phonePort});
    }
}

// After finished: the next call's relay may start its phones while these answer.
void TRtpRelay::FinishPages() {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
    for (const auto& page : pages_) {
        Guarded([&] {
            page->Finish(packetnum(), deadline, callerSilent_.load(std::memory_order_acquire));
        });
    }
    pages_.clear();
}

bool TRtpRelay::WaitForPrevious() {
    std::unique_lock lock(mutex_);
    while (previous_ && !previous_->finished() && !stopRequested_) {
        wake_.wait_for(lock, kPreviousPoll);
    }
    lock.unlock();
    ReleasePreviousOnceEnded();
    return !StopRequested();
}

// The last reference to a relay goes on the event loop, where relays live; by then its thread
// has ended, so the loop does not wait for it.
void TRtpRelay::ReleasePreviousOnceEnded() {
    if (previous_ && previous_->ended()) {
        asio::post(events_, [previous = std::move(previous_)] {});
    }
}

void TRtpRelay::WaitUntilPreviousEnded() {
    while (previous_ && !previous_->ended()) {
        std::this_thread::sleep_for(kPreviousPoll);
    }
    ReleasePreviousOnceEnded();
}

std::optional<std::string> TRtpRelay::NextCode() {
    std::unique_lock lock(mutex_);
    while (codes_.empty() && !stopRequested_ && !IsServiceStopping()) {
        wake_.wait_for(lock, kServicePoll);
        lock.unlock();
        ReleasePreviousOnceEnded();
        lock.lock();
    }
    if (codes_.empty() || stopRequested_ || IsServiceStopping()) {
        return std::nullopt;
    }
    std::string code = std::move(codes_.front());
    codes_.pop_front();
    return code;
}

bool TRtpRelay::StopRequested() {
    std::lock_guard lock(mutex_);
    return stopRequested_ || IsServiceStopping();
}

template <typename Work>
void TRtpRelay::Guarded(Work work) {
    try {
        work();
    } catch (const DbError&) {
        // The database layer has logged it; the page goes on without that group.
    } catch (const std::exception& error) {
        WriteLog(std::string("RTP Receive: ") + error.what());
    }
}

// Every lookup the loop counts ends there, also when it finds nothing or fails: the audio that
// waits for it must not wait for ever.
template <typename Work>
void TRtpRelay::LookUp(Work work) {
    lookupAnswered_ = false;
    Guarded(work);
    if (!lookupAnswered_) {
        AnswerLookup(std::nullopt);
    }
}

TThreadDB& TRtpRelay::Db() {
    if (!db_) {
        db_.emplace();
    }
    return *db_;
}

void TRtpRelay::PageKeyedCode(const std::string& code) {
    WriteLog("RTP Receive: Extension received: " + code);
    const auto zone = ZoneTable(Db()).FindByCode(code);
    if (!zone) {
        return;
    }
    WriteLog("RTP Receive: SIP sending page to zone: " + zone->zonename);
    // The paging group of the zone's name; the zone's own id only when no group has that name.
    const auto named = PageGroupQuery(Db()).FindGroup(zone->zonename);
    StartGroup(named ? named->ciscozoneid : zone->zoneid);
}

void TRtpRelay::StartGroup(int ciscozoneid) {
    WriteLog("RTPReceive: Getting zone player list");
    const auto group = PageGroupQuery(Db()).FindGroupById(ciscozoneid);
    if (!group) {
        UseDestination(nullptr);
        return;
    }
    RelayGroup loaded{*group, PageGroupQuery(Db()).Phones(ciscozoneid)};
    // The loop forwards nothing until it has the destination: the page's packets start here.
    const auto packets = packetnum();
    UseDestination(OpenGroupDestination(loaded.group));
    StartPhones(PageOf(std::move(loaded), packets));
}

// A group keyed again is the same page, with one stop command per phone at the end.
LivePage& TRtpRelay::PageOf(RelayGroup loaded, std::int64_t packets) {
    for (const auto& page : pages_) {
        page->CountUntil(packets);
    }
    const auto same = std::find_if(pages_.begin(), pages_.end(), [&](const auto& page) {
        return page->loaded().group.ciscozoneid == loaded.group.ciscozoneid;
    });
    if (same != pages_.end()) {
        return **same;
    }
    pages_.push_back(std::make_unique<LivePage>(std::move(loaded), options_.call, packets));
    return *pages_.back();
}

void TRtpRelay::UseDestination(std::shared_ptr<TRtpDestination> destination) {
    AnswerLookup(std::move(destination));
}

void TRtpRelay::AnswerLookup(std::optional<std::shared_ptr<TRtpDestination>> destination) {
    lookupAnswered_ = true;
    asio::post(events_, [weak = weak_from_this(), destination = std::move(destination)]() mutable {
        const auto self = weak.lock();
        if (self && !self->stopped()) {
            self->EndLookup(std::move(destination));
        }
    });
}

void TRtpRelay::StartPhones(LivePage& page) {
    for (std::size_t i = 0; i < page.loaded().phones.size(); ++i) {
        if (StopRequested()) {
            page.NotStarted(i);
            continue;
        }
        const auto command = page.StartPhone(i, {options_.defaultCredential, options_.phonePort});
        WaitUntilSent(*command);
        command->SetStopped();
    }
}

void TRtpRelay::WaitUntilSent(const TCiscoCommandThread& command) {
    std::unique_lock lock(mutex_);
    while (!command.commandsent() && !stopRequested_ && !IsServiceStopping()) {
        wake_.wait_for(lock, kCommandSentPoll);
    }
}

}  // namespace

std::shared_ptr<TRTPReceiveQX> TRTPReceiveQX::CreateIt(asio::io_context& events, int sipzoneid,
                                                       RelayOptions options,
                                                       std::shared_ptr<TRTPReceiveQX> previous) {
    WriteLog("RTP Receive: Creating RTP Session : Port " + std::to_string(options.media.port) +
             " of " + options.media.address);
    auto relay =
        std::make_shared<TRtpRelay>(events, sipzoneid, std::move(options), std::move(previous));
    if (!relay->Open()) {
        relay->FinishAtOnce();
        return relay;
    }
    relay->Start();
    return relay;
}

}  // namespace zentrana
