/*
 * Death tests: each test forks a child that starts the log, installs the crash handler and then
 * dies of a signal or of std::terminate, and the parent afterwards reads the log folder. The
 * EXPECT_EXIT pattern checks the child's stderr, and LogText checks the files the child wrote. The
 * fixture stops logging in the parent and names a folder inside a temporary directory, and only
 * the child creates that folder. The checks cover the signal number or exception message, a
 * backtrace frame, lines queued before the failure, and a crash with no log started.
 */
#include "service/host/crashhandler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "service/host/qxlogging.h"
#include "tests/support/tempdir.h"

namespace zentrana {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;
using test::TempDir;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;

// Files are joined in sorted name order; a missing folder gives an error code and an empty string
// instead of an exception.
std::string LogText(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    std::string text;
    for (const auto& file : files)
        text += ReadWholeFile(file);
    return text;
}

// The child process of a death test starts the log, installs the handlers and crashes.
void StartLogInChild(const fs::path& folder) {
    // The flush puts the marker line on disk before the crash, so the tests can require the report
    // to come right after it.
    SetLogOptions({true, true});
    StartLogging(folder);
    InstallCrashHandler();
    WriteLog("before the crash");
    FlushLog();
}

class CrashHandlerDeathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // "fast": the child is a fork of this process, so it sees the same temporary folder.
        // No logging thread runs in the parent at that moment.
        GTEST_FLAG_SET(death_test_style, "fast");
        // Stopping any logging left by an earlier test is what leaves the parent without a logging
        // thread when the child is forked.
        StopLogging();
        // The folder is not created here; WithoutALogFileOnlyStderr relies on that when it checks
        // the folder never appears.
        folder_ = dir_.path() / "logs";
    }

    TempDir dir_;
    fs::path folder_;
};

// A backtrace_symbols_fd line: "module(function+offset) [address]" or "module(+offset)[address]".
const char* const kFramePattern = "\\[0x[0-9a-f]+\\]";

TEST_F(CrashHandlerDeathTest, FatalSignalWritesItsNumberAndABacktraceToTheLog) {
    EXPECT_EXIT(
        {
            StartLogInChild(folder_);
            ::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "Fatal signal 11");
    const std::string text = LogText(folder_);
    // The space before "before the crash" ends the log's line prefix, and the report must follow
    // the marker with no line in between.
    EXPECT_THAT(text, HasSubstr(" before the crash\nFatal signal 11\n"));
    EXPECT_THAT(text, ContainsRegex(kFramePattern));
    // The test program's name is expected in the text, since a backtrace_symbols_fd line starts
    // with its module.
    EXPECT_THAT(text, HasSubstr("host_tests"));
}

TEST_F(CrashHandlerDeathTest, RealSegmentationFaultIsReported) {
    EXPECT_EXIT(
        {
            StartLogInChild(folder_);
            // A page that cannot be touched: a real fault, not undefined behaviour.
            void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            ASSERT_NE(page, MAP_FAILED);
            *static_cast<volatile int*>(page) = 1;
        },
        ::testing::KilledBySignal(SIGSEGV), "Fatal signal 11");
    const std::string text = LogText(folder_);
    EXPECT_THAT(text, HasSubstr("Fatal signal 11\n"));
    EXPECT_THAT(text, ContainsRegex(kFramePattern));
}

TEST_F(CrashHandlerDeathTest, OtherFatalSignals) {
    for (int sig : {SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        // Each signal gets its own temporary folder, so one child's log is never read along with
        // the next one's.
        TempDir dir;
        const fs::path folder = dir.path() / "logs";
        const std::string expected = "Fatal signal " + std::to_string(sig);
        EXPECT_EXIT(
            {
                StartLogInChild(folder);
                ::raise(sig);
            },
            ::testing::KilledBySignal(sig), expected);
        // Streaming sig names the failing signal in the message.
        EXPECT_THAT(LogText(folder), HasSubstr(expected + "\n")) << sig;
    }
}

// std::terminate is called inside a catch block, so an exception is current and its message can be
// reported.
[[noreturn]] void TerminateWhileHandling() {
    try {
        throw std::runtime_error("boom from a worker");
    } catch (...) {
        std::terminate();
    }
}

TEST_F(CrashHandlerDeathTest, UncaughtExceptionWritesItsMessageAndABacktrace) {
    EXPECT_EXIT(
        {
            StartLogInChild(folder_);
            TerminateWhileHandling();
        },
        ::testing::KilledBySignal(SIGABRT), "Fatal error: boom from a worker");
    const std::string text = LogText(folder_);
    EXPECT_THAT(text, HasSubstr(" before the crash\nFatal error: boom from a worker\n"));
    EXPECT_THAT(text, ContainsRegex(kFramePattern));
    // Reported once: the abort that follows is not reported a second time.
    EXPECT_THAT(text, ::testing::Not(HasSubstr("Fatal signal")));
}

// The 1000 lines are only queued when terminate is called, so the report must still come after the
// last of them, "queued 999".
TEST_F(CrashHandlerDeathTest, LinesQueuedBeforeTheFailureAreWrittenFirst) {
    EXPECT_EXIT(
        {
            StartLogInChild(folder_);
            for (int i = 0; i < 1000; ++i)
                WriteLog("queued " + std::to_string(i));
            TerminateWhileHandling();
        },
        ::testing::KilledBySignal(SIGABRT), "Fatal error: boom from a worker");
    EXPECT_THAT(LogText(folder_), HasSubstr(" queued 999\nFatal error: boom from a worker\n"));
}

// With no exception current, the report names an unknown exception.
TEST_F(CrashHandlerDeathTest, TerminateWithoutAnExceptionIsUnknown) {
    EXPECT_EXIT(
        {
            StartLogInChild(folder_);
            std::terminate();
        },
        ::testing::KilledBySignal(SIGABRT), "Fatal error: unknown exception");
    EXPECT_THAT(LogText(folder_), HasSubstr("Fatal error: unknown exception\n"));
}

// Without StartLogging the report reaches stderr only, and no log folder is ever made.
TEST_F(CrashHandlerDeathTest, WithoutALogFileOnlyStderr) {
    EXPECT_EXIT(
        {
            InstallCrashHandler();
            ::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "Fatal signal 11");
    EXPECT_FALSE(fs::exists(folder_));
}

}  // namespace
}  // namespace zentrana
