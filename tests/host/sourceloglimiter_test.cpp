/*
 * Tests SourceLogLimiter, which decides for each source whether a log line may be written. Each
 * source gets a burst of lines, then one line per interval, and the verdict for a line that is let
 * through reports how many lines were held back before it. The limiter keeps only a bounded number
 * of sources. WriteLogFrom is checked through a real log directory, where the summary of
 * suppressed lines must come before the next line.
 */
#include "service/host/sourceloglimiter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "service/host/qxlogging.h"
#include "tests/support/tempdir.h"

namespace zentrana {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A fixed start time keeps the test independent of the real clock, and every step adds its own
// offset to it.
const SourceLogLimiter::Clock::time_point kT0{seconds(5000)};

TEST(SourceLogLimiter, ABurstThenOneLinePerIntervalPerSource) {
    // A burst of 5 lines, then one line per second. In the steps, the lines at 1 ms and 500 ms are
    // held back, so the line at 1000 ms reports 2, and the line at 2000 ms reports the one held
    // back at 1001 ms.
    SourceLogLimiter limiter(5, seconds(1));
    const struct {
        const char* source;
        int atMs;  // after kT0
        bool allowed;
        std::size_t suppressedBefore;
    } steps[] = {
        {"10.0.0.9", 0, true, 0},     {"10.0.0.9", 0, true, 0},
        {"10.0.0.9", 0, true, 0},     {"10.0.0.9", 0, true, 0},
        {"10.0.0.9", 0, true, 0},                                   // the burst
        {"10.0.0.9", 1, false, 0},    {"10.0.0.9", 500, false, 0},  // held back
        {"10.0.0.8", 500, true, 0},   // another source has its own burst
        {"10.0.0.9", 1000, true, 2},  // a second later: one line, saying what was held back
        {"10.0.0.9", 1001, false, 0}, {"10.0.0.9", 2000, true, 1},
        {"10.0.0.9", 9000, true, 0},  // quiet for a while: a new burst
        {"10.0.0.9", 9000, true, 0},  {"10.0.0.9", 9000, true, 0},
        {"10.0.0.9", 9000, true, 0},  {"10.0.0.9", 9000, true, 0},
        {"10.0.0.9", 9000, false, 0},
    };
    int index = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        const auto verdict = limiter.Take(step.source, kT0 + milliseconds(step.atMs));
        EXPECT_EQ(verdict.allowed, step.allowed);
        // suppressedBefore is only meaningful for a line that is allowed.
        if (step.allowed) {
            EXPECT_EQ(verdict.suppressedBefore, step.suppressedBefore);
        }
    }
}

TEST(SourceLogLimiter, ManySourcesForgetTheOldestInsteadOfGrowing) {
    // A burst of 1, a 60-second interval and room for at most 3 sources.
    SourceLogLimiter limiter(1, seconds(60), 3);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(limiter.Take("10.0.1." + std::to_string(i), kT0).allowed);
    // After 100 distinct sources, only 3 are still tracked.
    EXPECT_EQ(limiter.size(), 3u);
    EXPECT_FALSE(limiter.Take("10.0.1.99", kT0).allowed) << "a recent source is remembered";
}

TEST(SourceLogLimiter, WriteLogFromWritesTheSummaryBeforeTheNextLine) {
    test::TempDir dir;
    StartLogging(dir.path() / "logs");
    // A burst of 2 lets frames 0 and 1 through and holds back frames 2 to 9, which is the 8 in the
    // summary; frame 10, one interval later, is allowed.
    SourceLogLimiter limiter(2, seconds(1));
    for (int i = 0; i < 10; ++i)
        WriteLogFrom(limiter, "192.0.2.7", "bad frame " + std::to_string(i), kT0);
    WriteLogFrom(limiter, "192.0.2.7", "bad frame 10", kT0 + seconds(1));
    StopLogging();
    std::string text;
    // Every file in the log directory is read, so the check does not depend on a file name.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "logs"))
        text += test::ReadWholeFile(entry.path());
    using ::testing::HasSubstr;
    using ::testing::Not;
    EXPECT_THAT(text, HasSubstr(" bad frame 1\n"));
    EXPECT_THAT(text, Not(HasSubstr(" bad frame 2\n")));
    EXPECT_THAT(text, HasSubstr(" 8 more lines from 192.0.2.7 suppressed\n"));
    EXPECT_THAT(text, HasSubstr(" bad frame 10\n"));
    // The summary must be written before the line that ended the suppression.
    EXPECT_LT(text.find("suppressed"), text.find("bad frame 10"));
}

}  // namespace
}  // namespace zentrana
