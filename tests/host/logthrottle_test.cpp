/*
 * Tests LogThrottle, which allows one line per key per interval and remembers only a bounded
 * number of keys. Every time is given as an offset from kStart, so the tests never depend on the
 * real clock.
 */
#include "service/host/logthrottle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace zentrana {
namespace {

using std::chrono::seconds;

const LogThrottle::Clock::time_point kStart{seconds(1000)};

TEST(LogThrottle, OneLinePerKeyPerInterval) {
    LogThrottle throttle(seconds(60));
    const struct {
        const char* key;
        int at;  // seconds after kStart
        bool allowed;
    } steps[] = {
        {"10.0.0.9", 0, true},     // first line of a key
        {"10.0.0.9", 1, false},    // again within the minute
        {"10.0.0.8", 1, true},     // another key has its own minute
        {"10.0.0.9", 59, false},   // just within
        {"10.0.0.9", 60, true},    // a minute after its last line
        {"10.0.0.9", 100, false},  // the minute now counts from 60
        {"10.0.0.8", 61, true},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(throttle.Allow(step.key, kStart + seconds(step.at)), step.allowed)
            << step.key << " at " << step.at;
    }
}

TEST(LogThrottle, AFloodOfNewKeysForgetsTheOldestWithinTheCap) {
    // With a cap of 3, the fourth key pushes out the oldest one, a.
    LogThrottle throttle(seconds(60), 3);
    for (const char* key : {"a", "b", "c", "d"}) {
        EXPECT_TRUE(throttle.Allow(key, kStart)) << key;
    }
    EXPECT_EQ(throttle.size(), 3u);
    EXPECT_FALSE(throttle.Allow("d", kStart)) << "the latest keys are still remembered";
    EXPECT_FALSE(throttle.Allow("b", kStart));
    // Taking a back in also pushes out another key, so the size stays 3.
    EXPECT_TRUE(throttle.Allow("a", kStart)) << "the oldest was forgotten to make room";
    EXPECT_EQ(throttle.size(), 3u);
}

TEST(LogThrottle, TheDefaultCapHoldsAgainstThousandsOfSpoofedSources) {
    LogThrottle throttle;
    for (int source = 0; source < 5000; ++source) {
        EXPECT_TRUE(throttle.Allow("10.1." + std::to_string(source), kStart));
    }
    // All 5000 keys were allowed, yet the held size stops at the default capacity.
    EXPECT_EQ(throttle.size(), LogThrottle::kDefaultCapacity);
}

TEST(LogThrottle, KeysWhoseIntervalIsOverAreForgotten) {
    LogThrottle throttle(seconds(60));
    throttle.Allow("a", kStart);
    throttle.Allow("b", kStart + seconds(30));
    // At 60 s the interval of a is over, so a is dropped; b from 30 s is kept, and c makes two.
    EXPECT_TRUE(throttle.Allow("c", kStart + seconds(60)));
    EXPECT_EQ(throttle.size(), 2u) << "a is over and no longer held";
}

}  // namespace
}  // namespace zentrana
