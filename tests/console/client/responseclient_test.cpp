// The console's connection to the service, against a fake service on a free loopback port.
#include "console/client/responseclient.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "console/client/commandexchange.h"
#include "service/protocol/consolerefusal.h"
#include "service/protocol/logmasking.h"
#include "tests/console/client/fakeappserver.h"
#include "tests/support/freeport.h"

namespace zentrana::console::test {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Generous bounds for things that happen within some 500 ms; never a speed check.
constexpr milliseconds kSettle{5000};

// Builds a reply frame as the fake service sends it: the QXAPPSERVER root, the object and command
// names as NAME attributes, then the body. Replies are matched to commands by these two names, so
// they must equal those of the Command being answered.
std::string Reply(std::string_view object, std::string_view command, std::string_view body) {
    return "<QXAPPSERVER><QXOBJECT NAME=\"" + std::string(object) +
           "\"></QXOBJECT><QXCOMMAND NAME=\"" + std::string(command) + "\"></QXCOMMAND>" +
           std::string(body) + "</QXAPPSERVER>";
}

// Builds a command in the console's own root element with no body; an exchange looks for a reply
// whose object and command names equal these.
std::string Command(std::string_view object, std::string_view command) {
    return "<QXAPPCLIENT><QXOBJECT NAME=\"" + std::string(object) +
           "\"></QXOBJECT><QXCOMMAND NAME=\"" + std::string(command) +
           "\"></QXCOMMAND></QXAPPCLIENT>";
}

// Polls the condition every 5 ms until it holds or the timeout passes, and returns whether it
// held. The condition is checked again after every sleep, so one that turns true just before the
// deadline still counts.
template <typename Condition>
bool Eventually(Condition condition, milliseconds timeout = kSettle) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

// The texts of the log lines, without their time stamps.
class CollectedLog {
  public:
    // The lock lets the writer run on a different thread from the one calling Lines.
    explicit CollectedLog(bool enabled = true) : log(enabled) {
        log.SetWriter([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            // The search starts at index 11 so it passes over the start of the time stamp and cuts
            // at the first space after it. If no space is found, npos + 1 wraps to 0 and the whole
            // line is kept.
            lines_.emplace_back(line.substr(line.find(' ', 11) + 1));
        });
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        // Returns a copy taken under the lock, so later log lines do not change what the caller
        // compares.
        return lines_;
    }
    // Passed to each client and to SendCommand; a log built with enabled false must write nothing,
    // as the disconnected-command test checks.
    ConsoleLog log;

  private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

class ConnectedClient : public ::testing::Test {
  protected:
    void SetUp() override {
        // The client connects when it is constructed; the fake server then accepts and greets it,
        // and the test waits for the client to report the connection before any test body runs.
        client = std::make_unique<TQXAppServerResponseClient>("127.0.0.1", server.Port(), log.log);
        ASSERT_TRUE(server.AcceptWithWelcome());
        ASSERT_TRUE(Eventually([this] { return client->connected(); }));
    }
    // Sends a frame and waits until the client has queued it.
    void Deliver(const std::string& message) {
        // Counting before the send makes the wait end only when this frame has been queued, not an
        // earlier one, so a test can take it without racing the reader.
        const std::size_t before = client->qxlist().Count();
        server.Send(message);
        // The frame text is added to the failure message, so a timeout names the frame that never
        // arrived.
        ASSERT_TRUE(Eventually([&] { return client->qxlist().Count() > before; })) << message;
    }

    FakeAppServer server;
    CollectedLog log;
    std::unique_ptr<TQXAppServerResponseClient> client;
};

TEST(ResponseClient, ConnectsOnceTheServiceStartsAfterAFailedFirstAttempt) {
    // A free port with nothing listening yet makes the first connection attempt fail.
    const unsigned short port = zentrana::test::FreePort();
    CollectedLog log;
    TQXAppServerResponseClient client("127.0.0.1", port, log.log);
    // The test expects the failure to be known as soon as the constructor returns.
    EXPECT_TRUE(client.connectfailed());
    EXPECT_FALSE(client.connected());

    // Starting the fake service on the same port afterwards lets the client's later attempts
    // succeed.
    FakeAppServer server(port);
    ASSERT_TRUE(server.AcceptWithWelcome());
    EXPECT_TRUE(Eventually([&] { return client.connected(); }));
    EXPECT_TRUE(client.connectfailed()) << "the flag is never cleared";
    EXPECT_FALSE(client.authorizationfailed());
}

TEST(ResponseClient, GreetingThatSaysNotAuthorizedOnlySetsItsFlag) {
    FakeAppServer server;
    CollectedLog log;
    TQXAppServerResponseClient client("127.0.0.1", server.Port(), log.log);
    ASSERT_TRUE(server.AcceptWithWelcome("FALSE"));
    // Passing FALSE makes the greeting refuse authorization, but the connection itself stays up.
    ASSERT_TRUE(Eventually([&] { return client.authorizationfailed(); }));
    EXPECT_TRUE(client.connected());
    EXPECT_EQ(client.qxlist().Count(), 0u) << "the greeting is never queued";
    EXPECT_FALSE(client.connectfailed());
}

TEST(ResponseClient, KeepsTheAccountThatTheServiceRefused) {
    FakeAppServer server;
    CollectedLog log;
    TQXAppServerResponseClient client("127.0.0.1", server.Port(), log.log);
    ASSERT_TRUE(server.Accept());
    // Only this refusing greeting is sent, since Accept sends no welcome; it carries an account
    // name that the client keeps.
    server.Send(RefusedWelcome("carol"));
    ASSERT_TRUE(Eventually([&] { return client.authorizationfailed(); }));
    EXPECT_EQ(client.refusedaccount(), "carol");
    EXPECT_TRUE(client.greeted());
}

TEST_F(ConnectedClient, RepliesAndNotificationsAreQueuedWithTheirNames) {
    const std::string notification =
        "<QXMESSAGE><QXOBJECT NAME=\"DEVICEMANAGER\"></QXOBJECT><QXCOMMAND "
        "NAME=\"SIPEXTENSIONUPDATED\"></QXCOMMAND></QXMESSAGE>";
    Deliver(notification);
    // TakeOldest gives an empty result when the queue is empty, so the ASSERT stops the test
    // before the dereference.
    const auto taken = client->qxlist().TakeOldest();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->objectname, "DEVICEMANAGER");
    EXPECT_EQ(taken->methodname, "SIPEXTENSIONUPDATED");
    EXPECT_EQ(taken->xmlstring, notification) << "the text exactly as received";
}

TEST_F(ConnectedClient, ForeignAndBrokenMessagesAreDroppedAndTheReaderGoesOn) {
    // The client must drop four frames: a different root, an unknown root, a truncated element and
    // an empty text. The stream keeps order, so once the valid reply below is queued all four have
    // been read. A count of one shows that none of them was queued and that the reader survived
    // each one.
    server.Send("<QXSERVER><QXOBJECT NAME=\"OTHER\"></QXOBJECT></QXSERVER>");
    server.Send("<OTHER><QXOBJECT NAME=\"MAIN\"></QXOBJECT><QXCOMMAND NAME=\"X\"/></OTHER>");
    server.Send("<QXAPPSERVER><QXOBJECT NAME=\"MAIN\">");
    server.Send("");
    Deliver(Reply("MAIN", "PINGSERVER", "<STATUS OSTATUS=\"0\"></STATUS>"));
    EXPECT_EQ(client->qxlist().Count(), 1u);
    EXPECT_EQ(client->qxlist().TakeOldest()->methodname, "PINGSERVER");
    EXPECT_TRUE(client->connected());
}

TEST_F(ConnectedClient, TextIsWindows1252OnTheWireAndUtf8Inside) {
    // The console hands over UTF-8; the test expects the fake server's Receive to give back the
    // same text after the trip over the wire.
    client->SendXMLCommand("<QXAPPCLIENT><QXOBJECT NAME=\"Caf\u00e9\"/></QXAPPCLIENT>");
    // SendBytes writes the frame without any conversion, so this raw byte reaches the client as
    // the service would send it; the client must turn it into UTF-8 before queuing it.
    server.SendBytes(EncodeFrame("<QXMESSAGE N=\"\xe9\"/>"));
    ASSERT_TRUE(Eventually([&] { return client->qxlist().Count() == 1; }));
    EXPECT_EQ(client->qxlist().TakeOldest()->xmlstring, "<QXMESSAGE N=\"\u00e9\"/>");
    EXPECT_EQ(server.Receive(), "<QXAPPCLIENT><QXOBJECT NAME=\"Caf\u00e9\"/></QXAPPCLIENT>");
}

TEST_F(ConnectedClient, FrameThatArrivesInPiecesIsReadWhole) {
    // The frame is sent in three pieces with 60 ms pauses, so the client is likely to see several
    // short reads and must keep reading until the whole frame is in.
    const std::string frame =
        EncodeFrame(Reply("MAIN", "PINGSERVER", "<STATUS OSTATUS=\"0\"></STATUS>"));
    server.SendBytes(frame.substr(0, 2));
    std::this_thread::sleep_for(milliseconds(60));
    server.SendBytes(frame.substr(2, 20));
    std::this_thread::sleep_for(milliseconds(60));
    server.SendBytes(frame.substr(22));
    ASSERT_TRUE(Eventually([this] { return client->qxlist().Count() == 1; }));
    EXPECT_EQ(client->qxlist().TakeOldest()->xmlstring,
              Reply("MAIN", "PINGSERVER", "<STATUS OSTATUS=\"0\"></STATUS>"));
}

TEST_F(ConnectedClient, ImpossibleFrameLengthDropsTheConnectionAndTheReaderConnectsAgain) {
    // These four bytes cannot be taken as a frame length. The test expects the client to close the
    // connection rather than wait for that much data, and then to open a new one.
    server.SendBytes(std::string("\xff\xff\xff\xf0", 4));
    ASSERT_TRUE(server.AcceptWithWelcome()) << "the reader connects again";
    Deliver(Reply("MAIN", "PINGSERVER", "<STATUS OSTATUS=\"0\"></STATUS>"));
    EXPECT_EQ(client->qxlist().Count(), 1u);
}

TEST_F(ConnectedClient, ExchangeTakesTheOldestReplyWithTheSameNamesAndLeavesTheRest) {
    // Three queued replies carry the same command name; the middle one belongs to another object.
    Deliver(Reply("DEVICEMANAGER", "LISTCISCOPHONES", "<FIRST/>"));
    Deliver(Reply("MAIN", "LISTCISCOPHONES", "<OTHEROBJECT/>"));
    Deliver(Reply("DEVICEMANAGER", "LISTCISCOPHONES", "<SECOND/>"));

    const std::string command = Command("DEVICEMANAGER", "LISTCISCOPHONES");
    // Each exchange takes the oldest reply whose object and command names both match, so the first
    // call gets FIRST and the second gets SECOND.
    EXPECT_EQ(SendCommand(*client, log.log, command),
              Reply("DEVICEMANAGER", "LISTCISCOPHONES", "<FIRST/>"));
    EXPECT_EQ(SendCommand(*client, log.log, command),
              Reply("DEVICEMANAGER", "LISTCISCOPHONES", "<SECOND/>"));
    // Reads only the first of the two commands sent.
    EXPECT_EQ(server.Receive(), command);
    // The MAIN reply has the same command name but another object, so neither exchange took it.
    EXPECT_EQ(client->qxlist().Count(), 1u);
    EXPECT_EQ(client->qxlist().TakeOldest()->objectname, "MAIN");
}

TEST_F(ConnectedClient, ExchangeWaitsForItsReplyWhileOtherMessagesArrive) {
    const std::string command = Command("ZONEMANAGER", "LISTZONES");
    // The fake service answers only after it has read the command, so the reply cannot be queued
    // before the exchange starts, and the notification sent first must be passed over. The jthread
    // joins when it leaves scope.
    std::jthread service([this, &command] {
        if (server.Receive() == command) {
            server.Send(
                "<QXMESSAGE><QXOBJECT NAME=\"DEVICEMANAGER\"></QXOBJECT><QXCOMMAND "
                "NAME=\"CISCOAXLUPDATED\"></QXCOMMAND></QXMESSAGE>");
            server.Send(Reply("ZONEMANAGER", "LISTZONES", "<ANSWER/>"));
        }
    });
    EXPECT_EQ(SendCommand(*client, log.log, command),
              Reply("ZONEMANAGER", "LISTZONES", "<ANSWER/>"));
    // An empty log shows the exchange got its reply within its timeout.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ConnectedClient, LateReplyStaysQueuedForTheNextExchangeWithTheSameNames) {
    const std::string command = Command("DEVICEMANAGER", "GETCISCOPHONE");
    // With nothing to answer, the exchange gives up after 100 ms, returns the fixed no-response
    // text and logs the command it sent.
    EXPECT_EQ(SendCommand(*client, log.log, command, milliseconds(100)), kNoResponseReply);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"No response from server: " + command});

    // This reply arrives after the exchange has ended. It stays queued, and the next exchange with
    // the same names takes it at once.
    Deliver(Reply("DEVICEMANAGER", "GETCISCOPHONE", "<LATE/>"));
    EXPECT_EQ(SendCommand(*client, log.log, command, milliseconds(100)),
              Reply("DEVICEMANAGER", "GETCISCOPHONE", "<LATE/>"));
}

TEST(ResponseClient, CommandWhileDisconnectedFallsBackAndLogsOnlyWhenLoggingIsOn) {
    std::string command = Command("DEVICEMANAGER", "ADDCISCOPHONE");
    // rfind finds the closing root tag, so the parameters go inside the command as its last child.
    command.insert(command.rfind("</QXAPPCLIENT>"), "<PARAMETERS P1=\"Desk\" P5=\"s3cret\"/>");
    // The log names the object and command; the values, a password among them, stay out.
    const std::string logged = zentrana::WithoutPasswords(command);
    // Guards the expectation below: if masking left the password in, comparing the log lines could
    // not show that it stays out.
    ASSERT_EQ(logged.find("s3cret"), std::string::npos);
    // Runs the same disconnected exchange twice, once with a log that writes and once with a log
    // that does not.
    for (const bool logging : {true, false}) {
        SCOPED_TRACE(logging ? "logging on" : "logging off");
        CollectedLog log(logging);
        // A fresh free port with nothing listening keeps the client disconnected for the whole
        // exchange.
        TQXAppServerResponseClient client("127.0.0.1", zentrana::test::FreePort(), log.log);
        EXPECT_EQ(SendCommand(client, log.log, command, milliseconds(100)), kNoResponseReply);
        // With logging on, the failed send and the missing reply each log one line, and both lines
        // hold the masked command.
        const std::vector<std::string> expected =
            logging ? std::vector<std::string>{"Unable to send command: " + logged,
                                               "No response from server: " + logged}
                    : std::vector<std::string>{};
        EXPECT_EQ(log.Lines(), expected);
    }
}

TEST_F(ConnectedClient, ReconnectsAfterTheServiceDropsTheConnection) {
    // Close drops the connection from the service side; the reader must notice this and connect
    // again by itself.
    server.Close();
    ASSERT_TRUE(server.AcceptWithWelcome()) << "the reader connects again";
    ASSERT_TRUE(Eventually([this] { return client->connected(); }));
    // The command goes over the new connection.
    client->SendXMLCommand(Command("MAIN", "PINGSERVER"));
    EXPECT_EQ(server.Receive(), Command("MAIN", "PINGSERVER"));
}

TEST_F(ConnectedClient, ReconnectRequestOpensANewConnection) {
    // The connection is healthy here, so the request alone must make the client open a new one,
    // which the server then accepts.
    client->RequestReconnect();
    ASSERT_TRUE(server.AcceptWithWelcome());
    Deliver(Reply("MAIN", "PINGSERVER", "<STATUS OSTATUS=\"0\"></STATUS>"));
    EXPECT_TRUE(client->connected());
}

}  // namespace
}  // namespace zentrana::console::test
