/*
 * Test fixture that points the program folder at a fresh temporary folder and starts the service
 * log in its logs subfolder. It offers helpers that read log lines back and that write test files
 * into that folder. TearDown stops the log.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "tests/support/tempdir.h"

namespace zentrana::test {

// Default settings and a service log of the test's own in a fresh folder.
class LoggedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetProgramDir(home.path());
        SetLogOptions({});
        StartLogging(home.path() / "logs");
    }

    void TearDown() override { StopLogging(); }

    // The texts of the log lines so far, without their time stamps.
    std::vector<std::string> LogLines() {
        FlushLog();
        std::vector<std::string> lines;
        // Lines from several log files follow the directory's iteration order, which is
        // unspecified.
        for (const auto& file : std::filesystem::directory_iterator(home.path() / "logs")) {
            std::istringstream content(ReadWholeFile(file.path()));
            for (std::string line; std::getline(content, line);) {
                // sizeof counts the terminating zero, so 20 characters are cut: the 19-character
                // stamp and the separator after it; "yyyy-mm-dd hh:mm:ss Started" becomes
                // "Started".
                constexpr std::size_t kStampLength = sizeof "yyyy-mm-dd hh:mm:ss";
                lines.push_back(line.size() >= kStampLength ? line.substr(kStampLength) : line);
            }
        }
        return lines;
    }

    std::vector<std::string> LogLinesStartingWith(const std::string& prefix) {
        std::vector<std::string> found;
        for (const std::string& line : LogLines()) {
            // rfind from position 0 compares only at the start, so this is a prefix test; an empty
            // prefix matches every line.
            if (line.rfind(prefix, 0) == 0) {
                found.push_back(line);
            }
        }
        return found;
    }

    std::filesystem::path WriteFile(const std::string& name,
                                    const std::vector<std::uint8_t>& bytes) {
        const std::filesystem::path file = home.path() / name;
        WriteWholeFile(file, std::string(bytes.begin(), bytes.end()));
        return file;
    }

    TempDir home;
};

}  // namespace zentrana::test
