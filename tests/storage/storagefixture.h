#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/storage/globaldb.h"
#include "service/storage/threaddb.h"
#include "tests/support/rows.h"
#include "tests/support/tempdir.h"

namespace zentrana::test {

// Runs statements on the database file before the service opens it, as an older version did.
inline void PrepareOldDatabase(const std::filesystem::path& programDir, const std::string& sql) {
    std::filesystem::create_directories(programDir / "data-uni");
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open((programDir / "data-uni" / "Zentrana.db").c_str(), &handle), SQLITE_OK);
    char* error = nullptr;
    const int code = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(handle);
    ASSERT_EQ(code, SQLITE_OK) << message;
}

// A program folder of its own and a log that the test can read back.
class StorageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetProgramDir(dir_.path());
        ServiceStopping = 0;
        SetLogOptions({});
        StartLogging(LogFolder());
    }

    void TearDown() override {
        FreeGlobalDatabase();
        ServiceStopping = 0;
        StopLogging();
    }

    const std::filesystem::path& Dir() const { return dir_.path(); }
    std::filesystem::path LogFolder() const { return dir_.path() / "logs"; }

    // Every line written to the log so far.
    std::vector<std::string> LogLines() const {
        FlushLog();
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(LogFolder())) {
            files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        std::vector<std::string> lines;
        for (const auto& file : files) {
            const std::string text = ReadWholeFile(file);
            std::size_t start = 0;
            while (start < text.size()) {
                std::size_t end = text.find('\n', start);
                if (end == std::string::npos) {
                    end = text.size();
                }
                lines.push_back(text.substr(start, end - start));
                start = end + 1;
            }
        }
        return lines;
    }

    std::vector<std::string> LogLinesContaining(const std::string& part) const {
        std::vector<std::string> found;
        for (const auto& line : LogLines()) {
            if (line.find(part) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

    // How often a line containing part was logged: the log writes a line repeated within a
    // second once, then "last message repeated N times". A logged text may span several lines;
    // those after its first carry no time stamp.
    std::size_t TimesLogged(const std::string& part) const {
        static const std::string kRepeated = "last message repeated ";
        const auto stamped = [](const std::string& line) {
            return line.size() > 19 && line[4] == '-' && line[7] == '-' && line[10] == ' ';
        };
        std::size_t times = 0;
        bool previousMatched = false;
        for (const auto& line : LogLines()) {
            if (!stamped(line)) {
                continue;
            }
            const std::size_t repeated = line.find(kRepeated);
            if (previousMatched && repeated != std::string::npos) {
                times += std::stoul(line.substr(repeated + kRepeated.size()));
                continue;
            }
            previousMatched = line.find(part) != std::string::npos;
            times += previousMatched ? 1 : 0;
        }
        return times;
    }

  private:
    TempDir dir_;
};

}  // namespace zentrana::test
