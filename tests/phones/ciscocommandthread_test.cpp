#include "service/phones/ciscocommandthread.h"

#include <gtest/gtest.h>

#include "tests/phones/phonetestsupport.h"
#include "tests/support/fakephone.h"

namespace zentrana::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr milliseconds kAttemptLimit(3000);

class CommandThread : public PhoneTest {
  protected:
    FakePhones phones;

    static bool WaitFinished(const std::shared_ptr<TCiscoCommandThread>& command) {
        return Eventually([&] { return command->finished(); }, kAttemptLimit);
    }
};

TEST_F(CommandThread, DeliversStartAndStopByteForByteWithoutReadingAnAnswer) {
    phones.Listen("127.0.1.1");
    const auto start = TCiscoCommandThread::CreateStart("127.0.1.1", "239.1.1.1", 20480, 50, "", "",
                                                        kDefaultPhoneCredential, phones.Port());
    ASSERT_TRUE(WaitFinished(start));
    EXPECT_TRUE(start->commandsent());
    EXPECT_FALSE(start->commandfailed());
    const auto stop = TCiscoCommandThread::CreateStop("127.0.1.1", "alice", "s3cret",
                                                      kDefaultPhoneCredential, phones.Port());
    ASSERT_TRUE(WaitFinished(stop));
    EXPECT_FALSE(stop->commandfailed());
    start->SetStopped();
    stop->SetStopped();

    ASSERT_TRUE(phones.WaitForRequests(2, kAttemptLimit));
    const auto requests = phones.RequestsTo("127.0.1.1");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], BuildExecuteRequest("127.0.1.1", {"wexlortu", "wexlortu"},
                                               StartExecuteObject("239.1.1.1", 20480, 50)));
    EXPECT_EQ(requests[1],
              BuildExecuteRequest("127.0.1.1", {"alice", "s3cret"}, StopExecuteObject()));
}

TEST_F(CommandThread, RefusedConnectionFailsAtOnceAndIsLogged) {
    phones.Listen("127.0.1.1");  // takes the port; nothing listens on 127.0.1.2
    const auto command = TCiscoCommandThread::CreateStop("127.0.1.2", "alice", "s3cret",
                                                         kDefaultPhoneCredential, phones.Port());
    ASSERT_TRUE(WaitFinished(command));
    EXPECT_TRUE(command->commandsent());
    EXPECT_TRUE(command->commandfailed());
    const std::string log = LogText();
    EXPECT_NE(log.find("Cisco Phone Connections Error: "), std::string::npos) << log;
    EXPECT_NE(log.find("Cisco Send Thread: Unable to connect to phone: 127.0.1.2"),
              std::string::npos)
        << log;
    EXPECT_TRUE(phones.Requests().empty());
}

TEST_F(CommandThread, PhoneThatNeverAnswersFailsAfterTheConnectTimeOut) {
    phones.Blackhole("127.0.1.3");
    const auto began = Clock::now();
    const auto command = TCiscoCommandThread::CreateStop("127.0.1.3", "alice", "s3cret",
                                                         kDefaultPhoneCredential, phones.Port());
    ASSERT_TRUE(Eventually([&] { return command->commandsent(); }, kAttemptLimit));
    EXPECT_FALSE(command->finished());
    ASSERT_TRUE(WaitFinished(command));
    EXPECT_TRUE(command->commandfailed());
    EXPECT_GE(Clock::now() - began, milliseconds(900));
    EXPECT_NE(LogText().find("Cisco Send Thread: Unable to connect to phone: 127.0.1.3"),
              std::string::npos);
}

TEST_F(CommandThread, AddressThatCannotStandInAHostHeaderIsRefusedUnsent) {
    phones.Listen("127.0.1.1");
    for (const std::string address :
         {"127.0.1.1\r\nX-Injected: yes", "127.0.1.1/admin", "127.0.1.1 ", "", "a@127.0.1.1"}) {
        const auto command =
            TCiscoCommandThread::CreateStart(address, "239.1.1.1", 20480, 50, "alice", "s3cret",
                                             kDefaultPhoneCredential, phones.Port());
        ASSERT_TRUE(WaitFinished(command)) << address;
        EXPECT_TRUE(command->commandsent()) << address;
        EXPECT_TRUE(command->commandfailed()) << address;
    }
    const std::string log = LogText();
    EXPECT_NE(log.find("Cisco Phone Connections Error: invalid phone address \"127.0.1.1??"
                       "X-Injected: yes\""),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("\nX-Injected"), std::string::npos);
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_TRUE(phones.Requests().empty());
}

TEST_F(CommandThread, ReachesAPhoneByHostName) {
    phones.Listen("127.0.0.1");
    const auto command = TCiscoCommandThread::CreateStop("localhost", "", "",
                                                         kDefaultPhoneCredential, phones.Port());
    ASSERT_TRUE(WaitFinished(command));
    EXPECT_FALSE(command->commandfailed());
    ASSERT_TRUE(phones.WaitForRequests(1, kAttemptLimit));
    EXPECT_TRUE(phones.Requests()[0].bytes.starts_with(
        "POST /CGI/Execute HTTP/1.1\r\nHost: localhost\r\n"));
}

}  // namespace
}  // namespace zentrana::test
