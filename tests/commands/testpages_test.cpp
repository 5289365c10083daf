#include "service/commands/testpages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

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
std::weak_ptr<TCiscoSendThread> AddPage(TestPages& pages) {
    auto page = EndlessPage();
    std::weak_ptr<TCiscoSendThread> watched = page;
    pages.Add(std::move(page));
    return watched;
}

TEST(TestPages, StopAllReturnsOnceEveryRunningPageHasEnded) {
    TestPages pages;
    const auto first = AddPage(pages);
    const auto second = AddPage(pages);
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

}  // namespace
}  // namespace zentrana::test
