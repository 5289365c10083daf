/*
 * Exercises the process-wide logger: the time-stamp and file-name formats, where files are made
 * and with what permissions, which lines are written or dropped under the enable flags and the
 * start/stop state, size- and count-based rotation, collapsing of repeated lines, and ordering
 * under many threads. The logger is global, so LoggingTest stops it and resets its options both
 * before and after each test. Tests that read files first call FlushLog or StopLogging, because
 * WriteLog returns before the disk is written. The helper functions then list the .log files in
 * name order and read them as text.
 */
#include "service/host/qxlogging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "service/host/globals.h"
#include "tests/support/tempdir.h"

namespace zentrana {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;
using test::TempDir;
using test::WriteWholeFile;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// Names are time stamps with fixed-width fields, so sorting them as strings orders them oldest
// first. A missing or unreadable folder yields an empty list instead of throwing.
std::vector<fs::path> LogFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".log")
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Splits on newline. A final newline adds no empty entry, so a file ending in a newline counts
// only its real lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Concatenates the .log files oldest first, so lines spread across rotated files read back in
// order.
std::string AllLogText(const fs::path& folder) {
    std::string text;
    for (const auto& file : LogFiles(folder))
        text += ReadWholeFile(file);
    return text;
}

// Polls every 20 ms and checks once more after the deadline, so a condition met just as time runs
// out still counts.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// Keeps the permission, setuid, setgid and sticky bits. A failed stat returns 0, which matches
// none of the modes the tests expect.
mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

class LoggingTest : public ::testing::Test {
  protected:
    // Stopping and resetting first clears whatever an earlier test left behind. folder_ is not
    // created here, so StartLogging has to make it.
    void SetUp() override {
        StopLogging();
        SetLogOptions({});
        folder_ = dir_.path() / "logs";
    }
    void TearDown() override {
        StopLogging();
        SetLogOptions({});
    }

    TempDir dir_;
    fs::path folder_;
};

const char* const kStampPattern = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}";
// The file name has dots where the stamp has colons, for example 14.05.09 against 14:05:09.
const char* const kFilePattern = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}\\.[0-9]{2}\\.[0-9]{2}\\.log";

class ScopedTimeZone {
  public:
    // tzset makes the C library reread TZ, so local-time formatting sees the change at once. The
    // destructor puts the old value back, or removes TZ if there was none.
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ"))
            saved_ = old, hadOld_ = true;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (hadOld_) {
            ::setenv("TZ", saved_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

  private:
    std::string saved_;
    bool hadOld_ = false;
};

TEST(LogFormatTest, TimeStampAndFileNameOfAKnownTime) {
    ScopedTimeZone utc("UTC0");
    const std::time_t t = 1304431509;  // 2011-05-03 14:05:09 UTC
    EXPECT_EQ(LogTimeStampAt(t), "2011-05-03 14:05:09");
    EXPECT_EQ(LogFileNameAt(t), "2011-05-03 14.05.09.log");
    // 24-hour clock, zero padded.
    EXPECT_EQ(LogTimeStampAt(1304398800), "2011-05-03 05:00:00");
    // 1304463599 lies 8:54:50 after the first time, which gives 22:59:59, an hour past twelve.
    EXPECT_EQ(LogTimeStampAt(1304463599), "2011-05-03 22:59:59");
}

TEST(LogFormatTest, UsesLocalTime) {
    // POSIX TZ offsets carry the opposite sign, so the same 14:05:09 UTC instant must be shown as
    // 16:05:09.
    ScopedTimeZone tz("XYZ-2");  // two hours east of UTC
    EXPECT_EQ(LogTimeStampAt(1304431509), "2011-05-03 16:05:09");
    EXPECT_EQ(LogFileNameAt(1304431509), "2011-05-03 16.05.09.log");
}

TEST(LogFormatTest, NowHasTheFormat) {
    EXPECT_THAT(LogTimeStamp(), MatchesRegex(kStampPattern));
    EXPECT_THAT(LogFileNameForNow(), MatchesRegex(kFilePattern));
}

TEST_F(LoggingTest, WritesTimeStampedLinesIntoAFileNamedAfterItsOpening) {
    // Names taken just before start and just after the flush bracket the name the logger chose,
    // because names of this format sort by time.
    const std::string before = LogFileNameForNow();
    StartLogging(folder_);
    WriteLog("hello world");
    WriteLog("two\nlines");
    FlushLog();
    const std::string after = LogFileNameForNow();

    const auto files = LogFiles(folder_);
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_THAT(name, MatchesRegex(kFilePattern));
    EXPECT_GE(name, before);
    EXPECT_LE(name, after);

    const auto lines = Lines(ReadWholeFile(files[0]));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[0], MatchesRegex(std::string(kStampPattern) + " hello world"));
    EXPECT_THAT(lines[1], MatchesRegex(std::string(kStampPattern) + " two"));
    // The text after an embedded newline gets no time stamp of its own.
    EXPECT_EQ(lines[2], "lines");
    // Rebuilds a stamp from the before name by taking the date, hour, minute and second substrings
    // and using colons in place of dots, for example "2011-05-03 14.05.09.log" becomes "2011-05-03
    // 14:05:09". The first line must not predate it.
    EXPECT_GE(lines[0].substr(0, 19), before.substr(0, 10) + " " + before.substr(11, 2) + ":" +
                                          before.substr(14, 2) + ":" + before.substr(17, 2));
}

TEST_F(LoggingTest, FolderIsPrivateAndFilesAreOwnerOnly) {
    StartLogging(folder_);
    WriteLog("x");
    FlushLog();
    EXPECT_EQ(ModeOf(folder_), 0700u);
    const auto files = LogFiles(folder_);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ModeOf(files[0]), 0600u);
}

// With no log, the only place left to say why is the terminal or the journal of systemd.
TEST_F(LoggingTest, ALogFolderThatCannotBeMadeIsNamedOnStandardError) {
    // A regular file as the parent makes mkdir fail with "Not a directory", and the message must
    // quote that text.
    WriteWholeFile(dir_.path() / "plain-file", "");
    const fs::path folder = dir_.path() / "plain-file" / "logs";
    testing::internal::CaptureStderr();
    StartLogging(folder);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, HasSubstr("zentranasvc: cannot make the log folder " + folder.string() +
                                ": Not a directory; nothing is logged"));
}

TEST_F(LoggingTest, StartLoggingWithoutArgumentsUsesProgramDirLogs) {
    const fs::path old = ProgramDir();
    // ProgramDir is global, so it is put back before the check and later tests see the old value.
    SetProgramDir(dir_.path());
    StartLogging();
    WriteLog("in program dir");
    FlushLog();
    SetProgramDir(old);
    EXPECT_THAT(AllLogText(dir_.path() / "logs"), HasSubstr(" in program dir\n"));
}

TEST_F(LoggingTest, DisabledLoggingWritesNothing) {
    // The first option field turns logging off and the second is extended logging, as the header
    // test shows.
    SetLogOptions({false, true});
    // Not started: nothing is created.
    WriteLog("never");
    FlushLog();
    // A disabled logger that was never started must not create its folder.
    EXPECT_FALSE(fs::exists(folder_));

    StartLogging(folder_);
    WriteLog("dropped while disabled");
    FlushLog();
    EXPECT_THAT(AllLogText(folder_), Not(HasSubstr("dropped")));

    // Enabling again takes effect on the running logger without a restart.
    SetLogOptions({true, true});
    WriteLog("written once enabled");
    FlushLog();
    EXPECT_THAT(AllLogText(folder_), HasSubstr("written once enabled"));
}

TEST_F(LoggingTest, LinesBeforeStartAreDropped) {
    // Lines written before start are discarded, not buffered for the file opened later.
    WriteLog("too early");
    StartLogging(folder_);
    WriteLog("in time");
    FlushLog();
    const std::string text = AllLogText(folder_);
    EXPECT_THAT(text, Not(HasSubstr("too early")));
    EXPECT_THAT(text, HasSubstr("in time"));
}

TEST_F(LoggingTest, HeaderLinesHaveNoTimeStamp) {
    SetLogOptions({true, false});
    StartLogging(folder_);
    WriteLogHeader();
    FlushLog();
    char host[256] = {};
    std::string computer;
    // If gethostname fails, the expected name stays empty and the header line must end right after
    // the colon and space.
    if (::gethostname(host, sizeof host) == 0)
        computer = host;
    const auto lines = Lines(AllLogText(folder_));
    // Exactly four lines that match exactly shows that none of them got a time-stamp prefix. The
    // extended flag is printed as True or False.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::string("Zentrana Version: ") + ZENTRANA_VERSION);
    EXPECT_EQ(lines[1], "Build Number: 2g");
    EXPECT_EQ(lines[2], "Computer Name: " + computer);
    EXPECT_EQ(lines[3], "Extended Logging: False");

    SetLogOptions({true, true});
    WriteLogHeader();
    FlushLog();
    EXPECT_EQ(Lines(AllLogText(folder_)).back(), "Extended Logging: True");
}

TEST_F(LoggingTest, SystemInfoIsThreeEntriesWithoutTimeStamp) {
    StartLogging(folder_);
    WriteLogSystemInfo();
    FlushLog();
    const auto lines = Lines(AllLogText(folder_));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[0], MatchesRegex("Operating System: .+"));
    EXPECT_THAT(lines[1], MatchesRegex("Processor: .+, [0-9]+ logical processor\\(s\\)"));
    // The patterns check only the shape of each line, because processor and memory figures vary by
    // machine.
    EXPECT_THAT(lines[2], MatchesRegex("Memory: total [0-9]+ MB, .+"));
}

TEST_F(LoggingTest, StackTraceIgnoresEnableLogging) {
    StartLogging(folder_);
    // Logging is disabled after start, yet the trace still appears, first in the file, with at
    // least two numbered frames.
    SetLogOptions({false, true});
    WriteLogStackTrace();
    FlushLog();
    const std::string text = AllLogText(folder_);
    EXPECT_THAT(text, ::testing::StartsWith("Call stack:\n"));
    EXPECT_THAT(text, HasSubstr("#0 "));
    EXPECT_THAT(text, HasSubstr("#1 "));
}

TEST_F(LoggingTest, BurstAcrossTheSizeLimitMovesOnAtOnceWithoutLosingALine) {
    // At most 2000 bytes per file and up to 10 files.
    StartLogging(folder_, LogLimits{2000, 10});
    const std::string payload(100, 'x');
    // Each line is the 19-character stamp, a space, "burst ", up to two digits, a space, 100 x's
    // and a newline, so at most 130 bytes. The 50 lines total about 6.5 KB, far more than one
    // 2000-byte file holds.
    for (int i = 0; i < 50; ++i)
        WriteLog("burst " + std::to_string(i) + " " + payload);
    FlushLog();

    // No waiting for a periodic check: the files are already there, none far over the limit.
    const auto files = LogFiles(folder_);
    ASSERT_GE(files.size(), 3u);
    std::vector<std::string> lines;
    for (const auto& file : files) {
        EXPECT_THAT(file.filename().string(), MatchesRegex(kFilePattern));
        EXPECT_EQ(ModeOf(file), 0600u);
        const std::string text = ReadWholeFile(file);
        // A file may exceed the limit by no more than one line, the one that crossed it, which is
        // 130 bytes here.
        EXPECT_LE(text.size(), 2000u + 130u) << file;
        for (auto& line : Lines(text))
            lines.push_back(std::move(line));
    }
    // Exactly 50 lines, in order across the sorted files, shows that rotation neither lost,
    // duplicated nor reordered a line.
    ASSERT_EQ(lines.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_THAT(lines[i], HasSubstr(" burst " + std::to_string(i) + " "));

    WriteLog("after the burst");
    FlushLog();
    // Later lines go to the newest file, not back to an earlier one.
    EXPECT_THAT(ReadWholeFile(LogFiles(folder_).back()), HasSubstr(" after the burst\n"));
}

TEST_F(LoggingTest, RepeatedLinesAreCountedAndTheCountIsWrittenByStop) {
    StartLogging(folder_);
    for (int i = 0; i < 1000; ++i)
        WriteLog("the same complaint");
    // Stop, not Flush, is what writes out the pending repeat count.
    StopLogging();
    // The loop may straddle a second: each second starts with the line and a count.
    std::size_t written = 0;
    std::size_t counted = 0;
    for (const auto& line : Lines(AllLogText(folder_))) {
        if (line.find(" the same complaint") != std::string::npos) {
            ++written;
        } else if (const auto at = line.find(" last message repeated "); at != std::string::npos) {
            // 23 is the length of " last message repeated ", so the number right after it is
            // parsed.
            counted += std::stoul(line.substr(at + 23));
        }
    }
    // One written copy per second, so two if the loop crossed a second boundary.
    EXPECT_LE(written, 2u);
    EXPECT_EQ(written + counted, 1000u);
}

TEST_F(LoggingTest, OldestGenerationIsDeletedSoonAfterStart) {
    fs::create_directories(folder_);
    // Listed out of name order: 2000-06-01 is the oldest by name even though it comes second, so
    // deletion has to go by the name's date.
    const std::vector<std::string> old = {"2001-01-01 00.00.00.log", "2000-06-01 12.00.00.log",
                                          "2002-03-04 05.06.07.log", "2003-01-01 00.00.00.log",
                                          "2004-01-01 00.00.00.log"};
    for (const auto& name : old)
        WriteWholeFile(folder_ / name, "old\n");
    // Only .log files count. The .txt files survive, including one whose name looks older than
    // every log.
    WriteWholeFile(folder_ / "notes.txt", "not a log\n");
    WriteWholeFile(folder_ / "1999-01-01 00.00.00.txt", "not a log either\n");

    StartLogging(folder_);
    WriteLog("new");
    FlushLog();
    // After start there are six .log files, and the test expects one of them removed under the
    // default limits. Removal happens some time after start, hence the wait of up to 2.5 s.
    ASSERT_TRUE(
        WaitFor([&] { return LogFiles(folder_).size() == 5; }, std::chrono::milliseconds(2500)));
    EXPECT_FALSE(fs::exists(folder_ / "2000-06-01 12.00.00.log"));
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (old[i] != "2000-06-01 12.00.00.log") {
            EXPECT_TRUE(fs::exists(folder_ / old[i])) << old[i];
        }
    }
    EXPECT_TRUE(fs::exists(folder_ / "notes.txt"));
    EXPECT_TRUE(fs::exists(folder_ / "1999-01-01 00.00.00.txt"));
    EXPECT_THAT(ReadWholeFile(LogFiles(folder_).back()), HasSubstr(" new\n"));
}

TEST_F(LoggingTest, GenerationLimitKeepsTheNewestFiles) {
    fs::create_directories(folder_);
    for (int i = 1; i <= 8; ++i) {
        WriteWholeFile(folder_ / ("2000-01-0" + std::to_string(i) + " 00.00.00.log"), "old\n");
    }
    // Limit of 3 files: eight old files plus the new one leave the two newest old files and the
    // new file, whose current date sorts after 2000.
    StartLogging(folder_, LogLimits{250000, 3});
    ASSERT_TRUE(
        WaitFor([&] { return LogFiles(folder_).size() == 3; }, std::chrono::milliseconds(2500)));
    const auto files = LogFiles(folder_);
    EXPECT_EQ(files[0].filename(), "2000-01-07 00.00.00.log");
    EXPECT_EQ(files[1].filename(), "2000-01-08 00.00.00.log");
    EXPECT_THAT(files[2].filename().string(), MatchesRegex(kFilePattern));
}

TEST_F(LoggingTest, RestartsIntoAnotherFolder) {
    StartLogging(folder_);
    EXPECT_GE(CurrentLogFileDescriptor(), 0) << "the file is opened when the writer starts";
    WriteLog("first folder");
    StopLogging();
    // -1 after stop shows the file was closed.
    EXPECT_EQ(CurrentLogFileDescriptor(), -1);
    // A line written while stopped is dropped, and must not reach either folder once logging
    // restarts.
    WriteLog("while stopped");

    const fs::path other = dir_.path() / "other";
    StartLogging(other);
    WriteLog("second folder");
    FlushLog();
    EXPECT_GE(CurrentLogFileDescriptor(), 0);
    StopLogging();

    const std::string first = AllLogText(folder_);
    const std::string second = AllLogText(other);
    EXPECT_THAT(first, HasSubstr("first folder"));
    EXPECT_THAT(first, Not(HasSubstr("second folder")));
    EXPECT_THAT(second, HasSubstr("second folder"));
    EXPECT_THAT(first + second, Not(HasSubstr("while stopped")));
}

TEST_F(LoggingTest, StartingTwiceSwitchesFolders) {
    StartLogging(folder_);
    WriteLog("one");
    const fs::path other = dir_.path() / "other";
    // Starting again without a stop must still deliver the line already queued for the first
    // folder to that folder, not to the new one.
    StartLogging(other);
    WriteLog("two");
    FlushLog();
    EXPECT_THAT(AllLogText(folder_), HasSubstr(" one\n"));
    EXPECT_THAT(AllLogText(other), HasSubstr(" two\n"));
}

TEST_F(LoggingTest, ManyThreadsKeepTheirOwnOrder) {
    // A large size limit keeps rotation from deleting any of the 16000 lines.
    StartLogging(folder_, LogLimits{100'000'000, 5});
    constexpr int kThreads = 8;
    constexpr int kLines = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                WriteLog("t" + std::to_string(t) + " " + std::to_string(i));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    FlushLog();

    // next[t] is the index that thread t's next line must have. Lines from different threads may
    // interleave, but each thread's own lines must come in the order it wrote them.
    std::vector<int> next(kThreads, 0);
    int total = 0;
    for (const auto& line : Lines(AllLogText(folder_))) {
        ASSERT_THAT(line, MatchesRegex(std::string(kStampPattern) + " t[0-9]+ [0-9]+"));
        int t = -1;
        int i = -1;
        // Offset 20 skips the 19-character stamp and the space after it.
        ASSERT_EQ(std::sscanf(line.c_str() + 20, "t%d %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        ASSERT_EQ(i, next[t]) << "thread " << t;
        ++next[t];
        ++total;
    }
    EXPECT_EQ(total, kThreads * kLines);
}

TEST_F(LoggingTest, WriteLogDoesNotWaitForTheDisk) {
    // Every line differs from the one before, so repeat counting does not collapse them, and all
    // 20000 must be in the files after the flush.
    StartLogging(folder_, LogLimits{100'000'000, 5});
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20000; ++i)
        WriteLog("quick line " + std::to_string(i));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Only the WriteLog calls are timed; the flush that waits for the disk comes after the clock
    // stops.
    EXPECT_LT(elapsed, std::chrono::seconds(2));
    FlushLog();
    EXPECT_EQ(Lines(AllLogText(folder_)).size(), 20000u);
}

TEST_F(LoggingTest, UnwritableFolderLosesLinesSilently) {
    // A file where the folder should be: the folder cannot be created, the file cannot be opened.
    WriteWholeFile(folder_, "in the way");
    StartLogging(folder_);
    EXPECT_NO_THROW(WriteLog("lost"));
    FlushLog();
    // No descriptor was ever opened, and the file standing in the way keeps its contents.
    EXPECT_EQ(CurrentLogFileDescriptor(), -1);
    StopLogging();
    EXPECT_EQ(ReadWholeFile(folder_), "in the way");
}

TEST_F(LoggingTest, FlushAndStopWithoutStartReturn) {
    // A logger that never started must let Flush and Stop return, and a second Stop must return
    // too.
    FlushLog();
    StopLogging();
    StopLogging();
    SUCCEED();
}

}  // namespace
}  // namespace zentrana
