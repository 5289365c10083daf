/*
 * Checks DiscoveryHolder, which hands out shared references to the current discovery thread:
 * Replace swaps in a new one, Current returns it or null, and Stop asks it to end and clears it. A
 * replaced thread lives on while a caller still holds it and ends when the last reference goes.
 * RecordingDiscovery reports the Terminate call and its destruction through separate flags, so the
 * tests can tell asking to end from actually ending.
 */
#include "service/axl/discoveryholder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace zentrana::test {
namespace {

using namespace std::chrono_literals;

// A discovery thread that reports being asked to end and being let go of; `onEnd` runs as the
// last reference goes.
class RecordingDiscovery : public TCiscoAXLThread {
  public:
    // ended is owned by the test and must outlive the object; onEnd may be empty.
    explicit RecordingDiscovery(std::atomic<bool>& ended, std::function<void()> onEnd = {})
        : ended_(ended), onEnd_(std::move(onEnd)) {}
    // Runs onEnd before setting ended, so code in onEnd still sees the thread as not yet ended.
    ~RecordingDiscovery() override {
        if (onEnd_) {
            onEnd_();
        }
        ended_ = true;
    }

    void UpdateConnection(const std::string&, int, const std::string&,
                          const std::string&) override {}
    // One fixed entry lets a test show that a thread it still holds keeps answering after being
    // replaced.
    TCiscoAXLPhoneList GetCurrentPhoneList() const override { return {{"SEP1", "", "", ""}}; }
    bool isloaded() const override { return true; }
    // Only records the call and does not destroy anything, so Stop can be checked apart from
    // destruction.
    void Terminate() override { terminated_ = true; }

    bool terminated() const { return terminated_; }

  private:
    std::atomic<bool>& ended_;
    std::function<void()> onEnd_;
    std::atomic<bool> terminated_{false};
};

TEST(DiscoveryHolder, AThreadReplacedWhileACommandHoldsItEndsWhenTheCommandLetsGo) {
    DiscoveryHolder holder;
    std::atomic<bool> oldEnded{false};
    std::atomic<bool> newEnded{false};
    holder.Replace(std::make_shared<RecordingDiscovery>(oldEnded));

    auto held = holder.Current();
    const auto newer = std::make_shared<RecordingDiscovery>(newEnded);
    // The holder drops its reference to the old thread here, but held keeps that thread alive.
    holder.Replace(newer);

    EXPECT_EQ(holder.Current(), newer);
    EXPECT_FALSE(oldEnded);
    EXPECT_EQ(held->GetCurrentPhoneList().size(), 1u);
    // Dropping the last reference runs the destructor, which sets oldEnded.
    held.reset();
    EXPECT_TRUE(oldEnded);
    EXPECT_FALSE(newEnded);
}

// A command that holds the thread would otherwise keep discovery running after the stop.
TEST(DiscoveryHolder, StopAsksAHeldThreadToEndAndLeavesNoneForLaterCommands) {
    DiscoveryHolder holder;
    std::atomic<bool> ended{false};
    holder.Replace(std::make_shared<RecordingDiscovery>(ended));
    // The cast reaches terminated(), and the copy keeps the thread alive across Stop.
    const auto held = std::dynamic_pointer_cast<RecordingDiscovery>(holder.Current());
    ASSERT_TRUE(held);

    // Stop calls Terminate, but the test's copy keeps the object alive, so ended stays false while
    // Current already gives null.
    holder.Stop();
    EXPECT_TRUE(held->terminated());
    EXPECT_FALSE(ended);
    EXPECT_EQ(holder.Current(), nullptr);
    holder.Stop();  // nothing left to stop
}

// Ending a thread waits for its request under way; commands must not wait with it.
TEST(DiscoveryHolder, CommandsReachTheHolderWhileTheReplacedThreadEnds) {
    DiscoveryHolder holder;
    std::atomic<bool> ended{false};
    std::atomic<bool> readDuringEnd{false};
    std::atomic<bool> readerDone{false};
    std::thread reader;
    // The old thread's destructor starts a reader that calls Current and waits up to 2 s for it.
    // readDuringEnd is true only if Current returned while Replace(nullptr) was still inside that
    // destructor.
    holder.Replace(std::make_shared<RecordingDiscovery>(ended, [&] {
        reader = std::thread([&] {
            holder.Current();
            readerDone = true;
        });
        const auto limit = std::chrono::steady_clock::now() + 2s;
        while (!readerDone && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(1ms);
        }
        readDuringEnd = readerDone.load();
    }));

    holder.Replace(nullptr);
    // The reader was started inside the destructor, so it can only be joined after Replace
    // returns.
    reader.join();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(readDuringEnd);
}

}  // namespace
}  // namespace zentrana::test
