/*
 * Tests LogRepeatFolder, which takes log entries one at a time and appends to an output list what
 * should be written. The first entry of a run of identical texts in one second is written, and a
 * "last message repeated N times" line follows when the run ends. A run ends with a different
 * text, with a later second given to FlushIfOver, or with Flush when the log closes. Entries with
 * kNoTimeStamp are never folded.
 */
#include "service/host/logrepeatfolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentrana {
namespace {

std::vector<std::string> Texts(const std::vector<LogEntry>& entries) {
    std::vector<std::string> texts;
    for (const auto& entry : entries)
        texts.push_back(entry.text);
    return texts;
}

TEST(LogRepeatFolder, ALineRepeatedWithinItsSecondIsWrittenOnceAndCounted) {
    LogRepeatFolder folder;
    std::vector<LogEntry> out;
    for (int i = 0; i < 1000; ++i)
        folder.Take(LogEntry{100, "Read error"}, out);
    // Of the 1000 identical entries only the first is written; the 999 repeats are held as a
    // count.
    EXPECT_EQ(Texts(out), std::vector<std::string>{"Read error"});
    folder.Take(LogEntry{100, "something else"}, out);
    EXPECT_EQ(Texts(out), (std::vector<std::string>{"Read error", "last message repeated 999 times",
                                                    "something else"}));
    // The count line carries the second of the run it counts, here 100.
    EXPECT_EQ(out[1].second, 100);
}

TEST(LogRepeatFolder, TheCountIsWrittenWhenItsSecondIsOverOrTheLogCloses) {
    const struct {
        const char* name;
        void (*finish)(LogRepeatFolder&, std::vector<LogEntry>&);
        bool counted;
    } cases[] = {
        {"same second", [](LogRepeatFolder& f, auto& out) { f.FlushIfOver(100, out); }, false},
        {"next second", [](LogRepeatFolder& f, auto& out) { f.FlushIfOver(101, out); }, true},
        {"close", [](LogRepeatFolder& f, auto& out) { f.Flush(out); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogRepeatFolder folder;
        std::vector<LogEntry> out;
        folder.Take(LogEntry{100, "again"}, out);
        folder.Take(LogEntry{100, "again"}, out);
        folder.Take(LogEntry{100, "again"}, out);
        c.finish(folder, out);
        std::vector<std::string> expected{"again"};
        if (c.counted)
            expected.push_back("last message repeated 2 times");
        EXPECT_EQ(Texts(out), expected);
        // In the end the count is there exactly once.
        folder.Flush(out);
        EXPECT_EQ(Texts(out).size(), 2u);
    }
}

TEST(LogRepeatFolder, TheSameLineInANewSecondOrWithoutTimeStampIsWritten) {
    LogRepeatFolder folder;
    std::vector<LogEntry> out;
    folder.Take(LogEntry{100, "tick"}, out);
    folder.Take(LogEntry{101, "tick"}, out);
    folder.Take(LogEntry{LogEntry::kNoTimeStamp, "Memory: x"}, out);
    folder.Take(LogEntry{LogEntry::kNoTimeStamp, "Memory: x"}, out);
    EXPECT_EQ(Texts(out), (std::vector<std::string>{"tick", "tick", "Memory: x", "Memory: x"}));
}

TEST(LogRepeatFolder, ARepeatAfterTheCountStartsANewRun) {
    LogRepeatFolder folder;
    std::vector<LogEntry> out;
    folder.Take(LogEntry{100, "x"}, out);
    folder.Take(LogEntry{100, "x"}, out);
    // Once the count is written, the next x starts a new run and is written again.
    folder.FlushIfOver(101, out);
    folder.Take(LogEntry{101, "x"}, out);
    folder.Take(LogEntry{101, "x"}, out);
    folder.Flush(out);
    EXPECT_EQ(Texts(out), (std::vector<std::string>{"x", "last message repeated 1 times", "x",
                                                    "last message repeated 1 times"}));
}

}  // namespace
}  // namespace zentrana
