/*
 * Tests LogFile, which writes whole lines to .log files in a folder, starts a new file once the
 * current one reaches its byte limit, and keeps at most a given number of files. The atomic fd
 * passed in is where the open file's descriptor is published, and it is -1 while no file is open.
 * A write function can be passed in to make writes short or fail, and the tests check that
 * WriteLine reports the failure and leaves no part of the line behind.
 */
#include "service/host/logfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace zentrana {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;
using test::TempDir;

// Only .log files are counted; sorting by name puts them oldest first, since their names keep
// their order.
std::vector<fs::path> RolledFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".log")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string NumberedLine(int number, std::size_t width) {
    std::string line = "line " + std::to_string(number) + " ";
    line.resize(std::max(width, line.size() + 1) - 1, 'x');
    return line + "\n";
}

TEST(LogFile, EveryFileStaysWithinItsLimitPlusOneLine) {
    const struct {
        std::size_t limit;
        std::size_t lineBytes;
        int lines;
        std::size_t generations;
    } cases[] = {
        {2000, 100, 500, 100},  // a flood within one second: many files, none too big
        {2000, 1999, 10, 100},  // a line just under the limit
        {2000, 2500, 6, 100},   // lines longer than the limit: one per file
        {1000, 60, 2000, 3},    // old generations go while the flood goes on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit) + ", line " + std::to_string(c.lineBytes));
        TempDir dir;
        std::atomic<int> fd{-1};
        {
            // The inner block destroys the LogFile, closing its file before the folder is read.
            LogFile file(dir.path(), c.limit, c.generations, fd);
            file.OpenNew();
            for (int i = 0; i < c.lines; ++i)
                ASSERT_TRUE(file.WriteLine(NumberedLine(i, c.lineBytes)));
        }
        const auto files = RolledFiles(dir.path());
        ASSERT_FALSE(files.empty());
        EXPECT_LE(files.size(), c.generations);
        std::vector<std::string> all;
        for (const auto& path : files) {
            // A file may pass its limit by at most one line, because the line that crosses the
            // limit is still written whole.
            EXPECT_LE(fs::file_size(path), c.limit + c.lineBytes) << path;
            for (auto& line : SplitLines(ReadWholeFile(path)))
                all.push_back(std::move(line));
        }
        // The newest files hold the last lines, in order and whole.
        ASSERT_FALSE(all.empty());
        // Old generations are deleted, so only the tail of the lines remains; first is the number
        // of the oldest line kept: 2000 lines with 1500 kept start at 500.
        const int first = c.lines - static_cast<int>(all.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            ASSERT_EQ(all[i] + "\n", NumberedLine(first + static_cast<int>(i), c.lineBytes));
        }
    }
}

TEST(LogFile, FileNamesKeepTheirOrderWhenSeveralFillWithinOneSecond) {
    TempDir dir;
    std::atomic<int> fd{-1};
    LogFile file(dir.path(), 100, 50, fd);
    file.OpenNew();
    for (int i = 0; i < 20; ++i)
        file.WriteLine(NumberedLine(i, 100));
    file.Close();
    // A full file is followed by a new one at once: the last one is still empty.
    const auto files = RolledFiles(dir.path());
    // Each 100-byte line fills the 100-byte limit at once, so 20 lines give 20 full files and a
    // 21st that is empty.
    ASSERT_EQ(files.size(), 21u);
    for (std::size_t i = 0; i < 20; ++i)
        EXPECT_EQ(ReadWholeFile(files[i]), NumberedLine(static_cast<int>(i), 100));
    EXPECT_EQ(ReadWholeFile(files[20]), "");
}

TEST(LogFile, AShortWriteLeavesNoPartOfTheLine) {
    TempDir dir;
    std::atomic<int> fd{-1};
    bool diskFull = false;
    // While diskFull is set, the stub takes at most 7 bytes and then clears the flag, like a disk
    // that fills up and then gets space back.
    auto write = [&](int target, const void* data, std::size_t size) -> ssize_t {
        if (!diskFull)
            return ::write(target, data, size);
        // The disk takes a few bytes, then nothing.
        const ssize_t taken = ::write(target, data, std::min<std::size_t>(size, 7));
        diskFull = false;
        return taken;
    };
    LogFile file(dir.path(), 250000, 5, fd, write);
    file.OpenNew();
    ASSERT_TRUE(file.WriteLine("before the disk filled\n"));
    diskFull = true;
    // The 7 bytes the disk took for this line must not stay in the file, as the final contents
    // check shows.
    EXPECT_FALSE(file.WriteLine("this line does not fit\n"));
    ASSERT_TRUE(file.WriteLine("after space was freed\n"));
    file.Close();
    const auto files = RolledFiles(dir.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadWholeFile(files[0]), "before the disk filled\nafter space was freed\n");
}

TEST(LogFile, AFailedWriteIsReportedAndChangesNothing) {
    TempDir dir;
    std::atomic<int> fd{-1};
    auto write = [](int, const void*, std::size_t) -> ssize_t {
        // Every write fails with ENOSPC.
        errno = ENOSPC;
        return -1;
    };
    LogFile file(dir.path(), 250000, 5, fd, write);
    file.OpenNew();
    EXPECT_GE(fd.load(), 0) << "the open file is published";
    EXPECT_FALSE(file.WriteLine("lost\n"));
    file.Close();
    // Close sets the published descriptor back to -1.
    EXPECT_EQ(fd.load(), -1);
    EXPECT_EQ(ReadWholeFile(RolledFiles(dir.path()).at(0)), "");
}

}  // namespace
}  // namespace zentrana
