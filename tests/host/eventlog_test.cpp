/*
 * Tests the two event log writers through a test sink that records each priority and text, then
 * once against the real syslog. The sink is reset to nullptr before the asserts, so the writes
 * that follow go to syslog again.
 */
#include "service/host/eventlog.h"

#include <gtest/gtest.h>
#include <syslog.h>

#include <string>
#include <utility>
#include <vector>

namespace zentrana {
namespace {

TEST(EventLogTest, InfoAndErrorPriorities) {
    std::vector<std::pair<int, std::string>> events;
    SetEventLogSinkForTesting(
        [&](int priority, const std::string& text) { events.emplace_back(priority, text); });
    WriteEventLogInfo("Starting Zentrana Application Service");
    WriteEventLogError("something failed");
    SetEventLogSinkForTesting(nullptr);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0],
              std::make_pair(LOG_INFO, std::string("Starting Zentrana Application Service")));
    EXPECT_EQ(events[1], std::make_pair(LOG_ERR, std::string("something failed")));
}

TEST(EventLogTest, RealSyslogNeverThrows) {
    RegisterEventLogSource();
    // The text carries % and %s, so the call is made with characters that look like a format.
    EXPECT_NO_THROW(WriteEventLogInfo("host_tests: information event, % not a format %s"));
    EXPECT_NO_THROW(WriteEventLogError("host_tests: error event"));
}

}  // namespace
}  // namespace zentrana
