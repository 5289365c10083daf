#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/phones/executerequest.h"
#include "tests/support/tempdir.h"

namespace zentrana::test {

// The credential that phones without one of their own get in the tests.
inline const PhoneCredential kDefaultPhoneCredential{"wexlortu", "wexlortu"};

using std::chrono::milliseconds;

// True when the condition held within the timeout; polls every millisecond.
inline bool Eventually(const std::function<bool()>& condition, milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

// A program folder with default settings and a running service log.
class PhoneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetProgramDir(home_.path());
        SetLogOptions({});
        ServiceStopping = 0;
        StartLogging(LogFolder());
    }

    void TearDown() override {
        StopLogging();
        SetLogOptions({});
    }

    const std::filesystem::path& Home() const { return home_.path(); }
    std::filesystem::path LogFolder() const { return home_.path() / "logs"; }

    std::string LogText() const {
        FlushLog();
        return test::ReadFolderFiles(LogFolder());
    }

  private:
    TempDir home_;
};

}  // namespace zentrana::test
