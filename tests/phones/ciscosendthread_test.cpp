/*
 * Tests TCiscoSendThread, which pages a list of phones. It sends each phone a start command, plays
 * the audio through an RTP sender from an injected factory, and then sends stop to the phones
 * whose start got through. FakeRtpSender stands in for the audio with a timer, and FakeAudio
 * records what each sender was created with. FakePhones records the Execute requests, so tests can
 * check their order, credentials and timing. The tests also check that every started phone is
 * stopped again, whether the page ends normally, is stopped, loses the service, or cannot play its
 * audio.
 */
#include "service/phones/ciscosendthread.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

#include "tests/phones/phonetestsupport.h"
#include "tests/support/fakephone.h"

namespace zentrana::test {
namespace {

using Clock = std::chrono::steady_clock;

// Upper bound for polls here, above the 1000 ms a silent phone holds its attempt.
constexpr milliseconds kPageLimit(5000);

// An RTP sender that sends nothing: it reports the file done after a set time, and records
// how its owner drove it.
class FakeRtpSender : public TRTPSend {
  public:
    // The play time is fixed at construction. wavfinished turns true once it has passed or the
    // sender is stopped. finished turns true only after SetStopped.
    explicit FakeRtpSender(milliseconds playTime) : done_(Clock::now() + playTime) {}

    void SetStopped() override { stopped_ = true; }
    bool wavfinished() const override { return stopped_ || Clock::now() >= done_; }
    bool finished() const override { return stopped_; }
    void Terminate() override { terminated_ = true; }

    bool stopped() const { return stopped_; }
    bool terminated() const { return terminated_; }

  private:
    const Clock::time_point done_;
    // Atomic because the page's thread sets these flags while the test thread reads them.
    std::atomic<bool> stopped_{false};
    std::atomic<bool> terminated_{false};
};

// The audio side of the pages of a test: what each RTP sender was created with.
class FakeAudio {
  public:
    struct Creation {
        std::string host;
        int port = 0;
        int ttl = 0;
        std::string audiofile;
        RtpTiming timing;
        std::string interfaceip;
        Clock::time_point at;
        std::shared_ptr<FakeRtpSender> sender;
    };

    explicit FakeAudio(milliseconds playTime) : playTime_(playTime) {}

    // The factory captures this, so the FakeAudio must outlive the pages that use it. Each
    // creation keeps the arguments and the moment it happened; the wave formats are ignored.
    RtpSenderFactory Factory() {
        return [this](const std::string& host, int port, int ttl, const WaveFormat&,
                      const WaveFormat&, const std::string& audiofile, const RtpTiming& timing,
                      const std::string& interfaceip) -> std::shared_ptr<TRTPSend> {
            auto sender = std::make_shared<FakeRtpSender>(playTime_);
            std::lock_guard lock(mutex_);
            creations_.push_back(
                {host, port, ttl, audiofile, timing, interfaceip, Clock::now(), sender});
            return sender;
        };
    }

    std::vector<Creation> Creations() const {
        std::lock_guard lock(mutex_);
        return creations_;
    }

  private:
    const milliseconds playTime_;
    mutable std::mutex mutex_;
    std::vector<Creation> creations_;
};

// RTP senders that report their file done at once, as for a file that cannot be read.
RtpSenderFactory ImmediatelyDone() {
    return
        [](const std::string&, int, int, const WaveFormat&, const WaveFormat&, const std::string&,
           const RtpTiming&, const std::string&) -> std::shared_ptr<TRTPSend> {
            return std::make_shared<FakeRtpSender>(milliseconds(0));
        };
}

class PageSender : public PhoneTest {
  protected:
    // Pages use the default credential, "wexlortu", for phones whose records carry an empty user
    // and password.
    PageSettings pageSettings{kDefaultPhoneCredential, 20, 1000};

    std::shared_ptr<TCiscoSendThread> Page(const std::vector<TCiscoPhoneSendRecord>& records,
                                           RtpSenderFactory factory,
                                           const std::string& group = "239.1.1.1") {
        return TCiscoSendThread::CreateIt(records, group, 20480, "127.0.0.1", 4, "/sounds/a.wav",
                                          70, false, pageSettings,
                                          {phones.Port(), std::move(factory)});
    }

    // n listening phones from the first address on.
    std::vector<TCiscoPhoneSendRecord> ListeningPhones(int n, int first = 0) {
        std::vector<TCiscoPhoneSendRecord> records;
        for (int i = first; i < first + n; ++i) {
            phones.Listen(FakePhoneAddress(i));
            // Empty credentials and volume -1, so each phone takes the page's default credential
            // and volume.
            records.push_back({FakePhoneAddress(i), "", "", -1, "Phone " + std::to_string(i)});
        }
        return records;
    }

    static bool WaitFinished(const std::shared_ptr<TCiscoSendThread>& page) {
        return Eventually([&] { return page->finished(); }, kPageLimit);
    }

    std::string Start(const std::string& address, const PhoneCredential& credential,
                      int volume) const {
        // The expected start request for the default group and port, so it fits only pages sent to
        // 239.1.1.1.
        return BuildExecuteRequest(address, credential,
                                   StartExecuteObject("239.1.1.1", 20480, volume));
    }
    std::string Stop(const std::string& address, const PhoneCredential& credential) const {
        return BuildExecuteRequest(address, credential, StopExecuteObject());
    }

    FakePhones phones;
};

TEST_F(PageSender, StartsEveryPhonePlaysTheFileAndStopsThePhonesThatAnswered) {
    phones.Listen("127.0.1.1");
    phones.Listen("127.0.1.2");  // 127.0.1.3 is unreachable
    FakeAudio audio(milliseconds(100));
    const auto page = Page({{"127.0.1.1", "", "", -1, "Desk"},
                            {"127.0.1.2", "alice", "s3cret", 30, "Door"},
                            {"127.0.1.3", "bob", "pw", 40, "Hall"}},
                           audio.Factory());
    ASSERT_TRUE(WaitFinished(page));
    ASSERT_TRUE(phones.WaitForRequests(4, kPageLimit));

    const PhoneCredential fallback{"wexlortu", "wexlortu"};
    const PhoneCredential alice{"alice", "s3cret"};
    EXPECT_EQ(phones.RequestsTo("127.0.1.1"),
              (std::vector{Start("127.0.1.1", fallback, 70), Stop("127.0.1.1", fallback)}));
    EXPECT_EQ(phones.RequestsTo("127.0.1.2"),
              (std::vector{Start("127.0.1.2", alice, 30), Stop("127.0.1.2", alice)}));
    EXPECT_TRUE(phones.RequestsTo("127.0.1.3").empty());

    const auto creations = audio.Creations();
    ASSERT_EQ(creations.size(), 1u);
    EXPECT_EQ(creations[0].host, "239.1.1.1");
    EXPECT_EQ(creations[0].port, 20480);
    EXPECT_EQ(creations[0].ttl, 4);
    EXPECT_EQ(creations[0].audiofile, "/sounds/a.wav");
    EXPECT_EQ(creations[0].timing.preDelayMs, 1000);
    EXPECT_EQ(creations[0].interfaceip, "127.0.0.1");
    EXPECT_TRUE(Eventually([&] { return creations[0].sender->terminated(); }, kPageLimit));

    const std::string log = LogText();
    const auto start = log.find("CiscoSendThread: Sending start to Cisco phones");
    const auto play = log.find("CiscoSendThread: Sending audio to Cisco phones");
    const auto stop = log.find("CiscoSendThread: Sending stop to Cisco phones");
    ASSERT_NE(stop, std::string::npos) << log;
    EXPECT_LT(start, play);
    EXPECT_LT(play, stop);
}

// The sender reads no settings: the page hands it the ones of the moment the audio starts.
TEST_F(PageSender, PlaysTheAudioWithThePacketSizeAndPostDelaySettings) {
    pageSettings.packetMs = 40;
    pageSettings.postDelayMs = 600;
    FakeAudio audio(milliseconds(0));
    const auto page = Page(ListeningPhones(1), audio.Factory());
    ASSERT_TRUE(WaitFinished(page));

    const auto creations = audio.Creations();
    ASSERT_EQ(creations.size(), 1u);
    EXPECT_EQ(creations[0].timing.packetMs, 40);
    EXPECT_EQ(creations[0].timing.preDelayMs, 1000);
    EXPECT_EQ(creations[0].timing.postDelayMs, 600);
}

// Setting the global ServiceStopping to -1 must stop the sender within a second, even though the
// file would play for ten.
TEST_F(PageSender, TheServiceStopCutsTheAudioShort) {
    FakeAudio audio(milliseconds(10000));
    const auto page = Page(ListeningPhones(1), audio.Factory());
    ASSERT_TRUE(Eventually([&] { return !audio.Creations().empty(); }, kPageLimit));
    const auto sender = audio.Creations()[0].sender;
    ASSERT_FALSE(sender->stopped());

    ServiceStopping = -1;
    EXPECT_TRUE(Eventually([&] { return sender->stopped(); }, milliseconds(1000)));
    EXPECT_TRUE(WaitFinished(page));
}

// The silent phone comes first in the list. All 20 other starts, and the audio itself, must begin
// within 700 ms, so no start waits for an earlier one. After the stop, 40 requests arrive: a start
// and a stop for each of the 20. The silent phone gets none, because it never connected.
TEST_F(PageSender, PhoneThatNeverAnswersDelaysNeitherTheOthersNorTheAudio) {
    phones.Blackhole(FakePhoneAddress(0));
    auto records = ListeningPhones(20, 1);
    records.insert(records.begin(), {FakePhoneAddress(0), "", "", -1, "Silent"});
    FakeAudio audio(milliseconds(10000));
    const auto began = Clock::now();
    const auto page = Page(records, audio.Factory());

    ASSERT_TRUE(phones.WaitForRequests(20, kPageLimit));
    ASSERT_TRUE(Eventually([&] { return !audio.Creations().empty(); }, kPageLimit));
    // Well inside the 1000 ms that the silent phone holds its own attempt.
    EXPECT_LT(audio.Creations()[0].at - began, milliseconds(700));
    for (const auto& request : phones.Requests()) {
        EXPECT_LT(request.arrived - began, milliseconds(700)) << request.phone;
    }

    page->SetStopped();
    ASSERT_TRUE(WaitFinished(page));
    ASSERT_TRUE(phones.WaitForRequests(40, kPageLimit));
    for (int i = 1; i <= 20; ++i) {
        EXPECT_EQ(phones.RequestsTo(FakePhoneAddress(i)).size(), 2u) << FakePhoneAddress(i);
    }
    EXPECT_TRUE(phones.RequestsTo(FakePhoneAddress(0)).empty());
}

// Three starts have arrived and the file would play for ten seconds. SetStopped must bring the
// three stops within a second and leave the sender both stopped and terminated.
TEST_F(PageSender, StoppingDuringTheAudioStopsItAndThePhonesAtOnce) {
    const auto records = ListeningPhones(3);
    FakeAudio audio(milliseconds(10000));
    const auto page = Page(records, audio.Factory());
    ASSERT_TRUE(Eventually([&] { return !audio.Creations().empty(); }, kPageLimit));
    ASSERT_TRUE(phones.WaitForRequests(3, kPageLimit));

    const auto stoppedAt = Clock::now();
    page->SetStopped();
    ASSERT_TRUE(phones.WaitForRequests(6, kPageLimit));
    EXPECT_LT(Clock::now() - stoppedAt, milliseconds(1000));
    ASSERT_TRUE(WaitFinished(page));
    const auto sender = audio.Creations()[0].sender;
    EXPECT_TRUE(Eventually([&] { return sender->terminated(); }, kPageLimit));
    EXPECT_TRUE(sender->stopped());
}

// Whatever ends the audio phase at once, every phone that was started is stopped again.
TEST_F(PageSender, AudioThatEndsAtOnceStillStopsEveryStartedPhone) {
    const struct {
        const char* name;
        std::string group;
        RtpSenderFactory factory;
        const char* logLine;
    } cases[] = {
        {"invalid group", "192.168.1.50", ImmediatelyDone(),
         "MulticastSendThread: Multicast group is invalid"},
        {"sender cannot start", "239.1.1.1",
         [](const std::string&, int, int, const WaveFormat&, const WaveFormat&, const std::string&,
            const RtpTiming&, const std::string&) -> std::shared_ptr<TRTPSend> {
             throw std::runtime_error("no socket");
         },
         "MulticastSendThread: Unable to start the RTP sender: no socket"},
        {"file done at once", "239.1.1.1",
         [](const std::string&, int, int, const WaveFormat&, const WaveFormat&, const std::string&,
            const RtpTiming&, const std::string&) -> std::shared_ptr<TRTPSend> {
             return std::make_shared<FakeRtpSender>(milliseconds(0));
         },
         "CiscoSendThread: Sending stop to Cisco phones"},
    };
    // Each case moves on by 30 addresses, so its RequestsTo counts cannot include requests from an
    // earlier case.
    int first = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        phones.Clear();
        const auto page = Page(ListeningPhones(30, first), c.factory, c.group);
        ASSERT_TRUE(WaitFinished(page));
        ASSERT_TRUE(phones.WaitForRequests(60, kPageLimit));
        for (int i = first; i < first + 30; ++i) {
            EXPECT_EQ(phones.RequestsTo(FakePhoneAddress(i)).size(), 2u) << FakePhoneAddress(i);
        }
        EXPECT_NE(LogText().find(c.logLine), std::string::npos);
        first += 30;
    }
}

// The page is stopped right after creation, before any start can have finished. Even so, each of
// the 200 phones must get exactly a start and then a stop.
TEST_F(PageSender, PageStoppedAtOnceNeverLeavesAPhoneListening) {
    const auto records = ListeningPhones(200);
    FakeAudio audio(milliseconds(10000));
    const auto page = Page(records, audio.Factory());
    page->SetStopped();
    ASSERT_TRUE(WaitFinished(page));
    ASSERT_TRUE(phones.WaitForRequests(400, kPageLimit));
    for (const auto& record : records) {
        const auto requests = phones.RequestsTo(record.ciscoip);
        ASSERT_EQ(requests.size(), 2u) << record.ciscoip;
        EXPECT_NE(requests[1].find("RTPMRx:Stop"), std::string::npos) << record.ciscoip;
    }
}

}  // namespace
}  // namespace zentrana::test
