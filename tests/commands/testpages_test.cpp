#include "service/commands/testpages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace zentrana::test {
namespace {

// Streams until it is stopped, as a long sound file would, and sends nothing.
class EndlessRtpSender : public TRTPSend {
  public:
    void SetStopped() override { stopped_ = true; }
    bool wavfinished() const override { return stopped_; }
    bool finished() const override { return stopped_; }
    void Terminate() override {}

  private:
    std::atomic<bool> stopped_{false};
};

// A page to no phone that runs until it is cut short.
std::shared_ptr<TCiscoSendThread> EndlessPage() {
    const RtpSenderFactory endless = [](const std::string&, int, int, const WaveFormat&,
                                        const WaveFormat&, const std::string&, const RtpTiming&,
                                        const std::string&) -> std::shared_ptr<TRTPSend> {
        return std::make_shared<EndlessRtpSender>();
    };
    return TCiscoSendThread::CreateIt({}, "239.1.1.1", 20480, "127.0.0.1", 1, "endless.wav", 50,
                                      false, PageSettings{}, {kPhoneExecutePort, endless});
}

// Hands the page over and keeps only a way to see whether it has ended and been joined.
std::weak_ptr<TCiscoSendThread> AddPage(TestPages& pages, int zoneid = 1) {
    std::weak_ptr<TCiscoSendThread> watched;
    pages.Add(zoneid, [&] {
        auto page = EndlessPage();
        watched = page;
        return page;
    });
    return watched;
}

TEST(TestPages, StopAllReturnsOnceEveryRunningPageHasEnded) {
    TestPages pages;
    const auto first = AddPage(pages, 1);
    const auto second = AddPage(pages, 2);
    EXPECT_EQ(pages.Latest(), second.lock());
    EXPECT_FALSE(first.expired());

    pages.StopAll();
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(second.expired());
    EXPECT_EQ(pages.Latest(), nullptr);
}

// A console may still start a page after the stop sequence has stopped the phone command loop.
TEST(TestPages, APageStartedAfterStopAllIsCutShortAtOnce) {
    TestPages pages;
    pages.StopAll();

    const auto late = AddPage(pages);
    EXPECT_TRUE(late.expired());
    EXPECT_EQ(pages.Latest(), nullptr);
}

TEST(TestPages, OnePagePerGroupAndABoundedNumberAtOnce) {
    TestPages pages;
    const auto first = AddPage(pages, 1);
    int made = 0;
    const auto counted = [&] {
        ++made;
        return EndlessPage();
    };
    EXPECT_EQ(pages.Add(1, counted), TestPages::Start::GroupPaging);
    for (int zone = 2; zone <= static_cast<int>(TestPages::kMostRunning); ++zone) {
        EXPECT_EQ(pages.Add(zone, counted), TestPages::Start::Started) << zone;
    }
    EXPECT_EQ(pages.Add(100, counted), TestPages::Start::TooMany);
    EXPECT_EQ(made, static_cast<int>(TestPages::kMostRunning) - 1);

    // Once the group's page has ended, the group may page again.
    first.lock()->SetStopped();
    for (int i = 0; i < 500 && !first.lock()->ended(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(pages.Add(1, counted), TestPages::Start::Started);
    pages.StopAll();
}

}  // namespace
}  // namespace zentrana::test
