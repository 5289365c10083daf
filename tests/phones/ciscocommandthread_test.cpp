/*
 * Tests TCiscoCommandThread, which sends one start or stop Execute request to a phone and reports
 * how it went. Each command is created with CreateStart or CreateStop for an address, a credential
 * and the port the fake phones use. The tests poll its commandsent, commandfailed, finished and
 * outcome accessors and compare the bytes FakePhones recorded with BuildExecuteRequest. An
 * optional callback hears the outcome as well. The last tests check how the phone's answer,
 * silence, a closed port or a bad address become a PhoneOutcome.
 */
#include "service/phones/ciscocommandthread.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "tests/phones/phonetestsupport.h"
#include "tests/support/fakephone.h"
#include "tests/support/freeport.h"

namespace zentrana::test {
namespace {

using Clock = std::chrono::steady_clock;

// Upper bound for every poll in this file; a command still unfinished after it counts as hung.
constexpr milliseconds kAttemptLimit(3000);

class CommandThread : public PhoneTest {
  protected:
    FakePhones phones;

    static bool WaitFinished(const std::shared_ptr<TCiscoCommandThread>& command) {
        return Eventually([&] { return command->finished(); }, kAttemptLimit);
    }
};

// The start command has an empty user and password, and its request carries the default credential
// "wexlortu". The stop carries alice's own credential. SetStopped releases both commands once they
// have finished.
TEST_F(CommandThread, DeliversStartAndStopByteForByte) {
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

// The blackholed address never completes a connection. commandsent turns true first, while
// finished stays false until the attempt gives up, no sooner than 900 ms after creation.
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

// Each address is refused before any connection, for a CRLF, a path, a trailing space, an empty
// value or a user part. The log shows the CR and LF as '?', so the injected text cannot begin a
// log line of its own. The short sleep leaves time for any stray request to arrive before the
// check that none did.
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

// A host name is resolved to reach the phone, and the Host header carries the name as it was
// given.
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

// Builds a complete reply whose Content-Length matches the body, so the command can stop reading
// at the end of the body.
std::string HttpAnswer(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// Outcomes as the commands reported them through their callbacks.
class OutcomeLog {
  public:
    // The callback captures this, so the log must outlive every command given it. The lock is
    // needed because the callback runs on the command's thread.
    TCiscoCommandThread::OutcomeCallback Callback() {
        return [this](const PhoneOutcome& outcome) {
            std::lock_guard lock(mutex_);
            outcomes_.push_back(outcome);
        };
    }

    // Returns a copy taken under the lock, so callers never read the vector while a callback
    // appends to it.
    std::vector<PhoneOutcome> Outcomes() const {
        std::lock_guard lock(mutex_);
        return outcomes_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<PhoneOutcome> outcomes_;
};

// reply is the raw bytes the fake phone writes back. kind, code and detail are the outcome it
// should produce.
struct AnswerCase {
    const char* name;
    std::string reply;
    PhoneOutcomeKind kind;
    int code;
    std::string detail;
};

class CommandAnswer : public CommandThread, public ::testing::WithParamInterface<AnswerCase> {
  protected:
    OutcomeLog log_;
};

// Each start command is written byte for byte as before, finished() comes no later than the
// outcome, and the callback hears the same outcome once.
TEST_P(CommandAnswer, ReadsWhatThePhoneAnswered) {
    const AnswerCase& c = GetParam();
    phones.ListenAnswering("127.0.1.1", c.reply);
    const auto command =
        TCiscoCommandThread::CreateStart("127.0.1.1", "239.1.1.1", 20480, 50, "", "",
                                         kDefaultPhoneCredential, phones.Port(), log_.Callback());
    // Waiting for the outcome and then expecting finished() already true checks that finished
    // comes no later than the outcome.
    ASSERT_TRUE(Eventually([&] { return command->outcome().has_value(); }, kAttemptLimit));
    EXPECT_TRUE(command->finished());
    EXPECT_FALSE(command->commandfailed());
    const PhoneOutcome outcome = *command->outcome();
    command->SetStopped();
    EXPECT_EQ(outcome.kind, c.kind) << outcome.answer;
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_EQ(outcome.detail, c.detail);
    ASSERT_EQ(log_.Outcomes().size(), 1u);
    EXPECT_EQ(log_.Outcomes()[0], outcome);
    EXPECT_EQ(phones.RequestsTo("127.0.1.1"), std::vector<std::string>{BuildExecuteRequest(
                                                  "127.0.1.1", kDefaultPhoneCredential,
                                                  StartExecuteObject("239.1.1.1", 20480, 50))});
}

// A ResponseItem with Status 0 becomes Delivered with code 200 and no detail. Any other Status
// becomes Rejected, with that number as the code and Data as the detail. A CiscoIPPhoneError
// becomes PhoneError, with its Number as the code and PhoneErrorMeaning as the detail. A non-200
// status line becomes HttpAnswer with that status.
INSTANTIATE_TEST_SUITE_P(
    Phones, CommandAnswer,
    ::testing::Values(
        AnswerCase{"Delivered",
                   HttpAnswer("200 OK", R"(<CiscoIPPhoneResponse><ResponseItem Status="0" )"
                                        R"(Data="Success"/></CiscoIPPhoneResponse>)"),
                   PhoneOutcomeKind::Delivered, 200, ""},
        AnswerCase{"Rejected",
                   HttpAnswer("200 OK", R"(<CiscoIPPhoneResponse><ResponseItem Status="6" )"
                                        R"(Data="Busy"/></CiscoIPPhoneResponse>)"),
                   PhoneOutcomeKind::Rejected, 6, "Busy"},
        AnswerCase{"AuthenticationError",
                   HttpAnswer("200 OK", R"(<CiscoIPPhoneError Number="4"/>)"),
                   PhoneOutcomeKind::PhoneError, 4, PhoneErrorMeaning(4)},
        AnswerCase{"Unauthorized", HttpAnswer("401 Unauthorized", ""), PhoneOutcomeKind::HttpAnswer,
                   401, ""},
        // No Content-Length: the phone's close ends the answer.
        AnswerCase{"ClosedAfterStatusLine", "HTTP/1.1 404 Not Found\r\n\r\n",
                   PhoneOutcomeKind::HttpAnswer, 404, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A phone that takes the command and says nothing: finished() follows the write at once, the
// outcome waits for the answer time-out, and the command ends on its own although its owner
// released it before.
TEST_F(CommandThread, SilentPhoneIsNoAnswerAfterTheAnswerTimeOut) {
    OutcomeLog log;
    phones.Listen("127.0.1.1");
    const auto command = TCiscoCommandThread::CreateStop(
        "127.0.1.1", "alice", "s3cret", kDefaultPhoneCredential, phones.Port(), log.Callback());
    ASSERT_TRUE(WaitFinished(command));
    EXPECT_FALSE(command->commandfailed());
    ASSERT_TRUE(phones.WaitForRequests(1, kAttemptLimit));
    // The request has arrived and finished() is true, yet no outcome exists while the answer
    // time-out runs.
    EXPECT_FALSE(command->outcome().has_value());
    command->SetStopped();
    ASSERT_TRUE(Eventually([&] { return !log.Outcomes().empty(); }, kAttemptLimit));
    EXPECT_EQ(log.Outcomes()[0].kind, PhoneOutcomeKind::NoAnswer);
    EXPECT_EQ(OutcomeText(log.Outcomes()[0]), "no answer");
}

TEST_F(CommandThread, FailedAttemptsEndUnreachableOrRefused) {
    // A free port with nothing listening on it, so the connection is refused and the command ends
    // Unreachable with some detail.
    const unsigned short closedPort = FreePort();
    const auto closed = TCiscoCommandThread::CreateStart("127.0.1.1", "239.1.1.1", 20480, 50, "",
                                                         "", kDefaultPhoneCredential, closedPort);
    // The "/admin" suffix makes the address invalid, so this command ends RefusedAddress without
    // trying the port.
    const auto refused = TCiscoCommandThread::CreateStop("127.0.1.1/admin", "", "",
                                                         kDefaultPhoneCredential, closedPort);
    ASSERT_TRUE(WaitFinished(closed));
    ASSERT_TRUE(WaitFinished(refused));
    ASSERT_TRUE(Eventually([&] { return closed->outcome() && refused->outcome(); }, kAttemptLimit));
    EXPECT_TRUE(closed->commandfailed());
    EXPECT_EQ(closed->outcome()->kind, PhoneOutcomeKind::Unreachable);
    EXPECT_FALSE(closed->outcome()->detail.empty());
    EXPECT_EQ(refused->outcome()->kind, PhoneOutcomeKind::RefusedAddress);
    closed->SetStopped();
    refused->SetStopped();
}

}  // namespace
}  // namespace zentrana::test
