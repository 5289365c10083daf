/*
 * Runs a real application server on a loopback port and talks to it through ConsoleClient and raw
 * asio sockets. The fixture creates the log, the database, a router for MAIN and an open
 * notification queue before the server, and it destroys the server first. Tests cover the greeting
 * and replies, malformed and oversized frames, shutdown with blocked connections and the
 * connection cap. They also cover refusal of non-loopback peers and delivery of queued
 * notifications next to replies.
 */
#include "service/appserver/torvaneappserver.h"

#include <gtest/gtest.h>

#include <asio/read.hpp>
#include <asio/write.hpp>
#include <thread>

#include "ctl/consoleclient.h"
#include "service/commands/mainfunctions.h"
#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/protocol/envelope.h"
#include "service/protocol/framing.h"
#include "service/storage/globaldb.h"
#include "tests/support/tempdir.h"

namespace zentrana {
namespace {

using std::chrono::milliseconds;

// Built once and compared byte for byte with what the server sends back.
const std::string kPing = BuildRequest("MAIN", "PINGSERVER", {});
const std::string kPingReply = BuildReply("MAIN", "PINGSERVER", kStatusOk);

// An application server on a port of its own, with the MAIN object, a database and a log.
class AppServer : public ::testing::Test {
  protected:
    void SetUp() override {
        SetProgramDir(home.path());
        SetLogOptions({});
        // Reset here and in TearDown because ServiceStopping is process-wide and one test sets it
        // to mark a stopping service.
        ServiceStopping = 0;
        StartLogging(home.path() / "logs");
        InitDatabase();
        // Requests whose object is MAIN are handed to mainCommands, which writes the reply body.
        router.Register("MAIN", [this](const QxRequest& request, std::string& body, TThreadDB& db) {
            mainCommands.ProcessMainCommand(request, body, db);
        });
        // Opened before the server starts, since a closed queue drops whatever is appended to it.
        queue.Open();
        server = std::make_unique<TTorvaneAppServer>(router, queue);
        // Port 0 lets the system pick a free port; tests read it back through Port().
        server->InitServer(std::make_unique<ConsoleListener>(0));
    }

    void TearDown() override {
        // The server goes first, so its connection threads have ended before the database and the
        // log are freed.
        server.reset();
        FreeGlobalDatabase();
        StopLogging();
        ServiceStopping = 0;
    }

    std::unique_ptr<ConsoleClient> Connect() {
        auto client = std::make_unique<ConsoleClient>();
        client->Connect("127.0.0.1", server->Port(), milliseconds(2000));
        return client;
    }

    // Waits until the server lists the expected number of notification receivers.
    void WaitForReceivers(std::size_t count) {
        // Polls for up to about one second, 200 tries 5 ms apart, because a console becomes a
        // receiver a moment after Connect returns.
        for (int i = 0; i < 200 && server->NotificationClientCount() != count; ++i) {
            std::this_thread::sleep_for(milliseconds(5));
        }
        ASSERT_EQ(server->NotificationClientCount(), count);
    }

    std::string LogText() {
        // Flushed first so that lines written by server threads are on disk before the files are
        // read.
        FlushLog();
        return test::ReadFolderFiles(home.path() / "logs");
    }

    test::TempDir home;
    SettingsStore settings{DefaultSettings(home.path()), home.path() / "zentrana.ini"};
    TMainFunctions mainCommands{settings};
    CommandRouter router;
    NotificationQueue queue;
    std::unique_ptr<TTorvaneAppServer> server;
};

TEST_F(AppServer, GreetsThenAnswersEachRequest) {
    auto console = Connect();
    EXPECT_EQ(console->Welcome(), kWelcome);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(console->Request(kPing, milliseconds(2000)), kPingReply);
    }
    // A lower-case object and an object nobody registered both still get a reply with status OK,
    // echoing the names as sent.
    EXPECT_EQ(console->Request(BuildRequest("main", "PINGSERVER", {}), milliseconds(2000)),
              BuildReply("main", "PINGSERVER", kStatusOk));
    EXPECT_EQ(console->Request(BuildRequest("NOSUCH", "THING", {"1"}), milliseconds(2000)),
              BuildReply("NOSUCH", "THING", kStatusOk));
}

TEST_F(AppServer, FramesThatAreNoRequestGetNoReplyAndTheConnectionGoesOn) {
    auto console = Connect();
    // Truncated XML and an empty frame are parse errors that get logged; well-formed XML with
    // another root element is ignored without any log line.
    const struct {
        std::string request;
        std::string logged;  // empty: nothing is logged
    } cases[] = {
        {"<QXAPPCLIENT><QXOBJECT NAME=\"MAIN\">", "Error parsing XML from client: <QXAPPCLIENT>"},
        {"", "Error parsing XML from client:  : "},
        {"<OTHER><QXOBJECT NAME=\"MAIN\"/><QXCOMMAND NAME=\"PINGSERVER\"/></OTHER>", ""},
    };
    for (const auto& c : cases) {
        console->Send(c.request);
        // 200 ms of silence stands for no reply; the ping after it shows the connection stayed
        // open and in step.
        EXPECT_EQ(console->Receive(milliseconds(200)), std::nullopt) << c.request;
        EXPECT_EQ(console->Request(kPing, milliseconds(2000)), kPingReply) << c.request;
        if (!c.logged.empty()) {
            EXPECT_NE(LogText().find(c.logged), std::string::npos) << c.logged;
        }
    }
}

TEST_F(AppServer, RequestsThatCannotBeCarriedOutGetAnErrorReplyAndALogLine) {
    auto console = Connect();
    // Each case is answered with status -1000 and a message, and the whole request text is logged.
    const struct {
        std::string request;
        std::string reply;
        std::string logged;
    } cases[] = {
        {"<QXAPPCLIENT><QXOBJECT NAME=\"OTHER\"/></QXAPPCLIENT>",
         BuildReply("OTHER", "",
                    StatusError(-1000, "Invalid request: an object and a command are needed")),
         "Unexpected XML response from server. Node count less than 2.<QXAPPCLIENT><QXOBJECT "
         "NAME=\"OTHER\"/></QXAPPCLIENT>"},
        {"<QXAPPCLIENT><QXOBJECT NAME=\"MAIN\"/><QXCOMMAND NAME=\"SETOPTIONS\"/></QXAPPCLIENT>",
         BuildReply("MAIN", "SETOPTIONS",
                    StatusError(-1000, "Invalid request: the request carries no parameters")),
         "Error parsing XML from client: <QXAPPCLIENT><QXOBJECT NAME=\"MAIN\"/><QXCOMMAND "
         "NAME=\"SETOPTIONS\"/></QXAPPCLIENT> : "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(console->Request(c.request, milliseconds(2000)), c.reply) << c.request;
        EXPECT_NE(LogText().find(c.logged), std::string::npos) << c.logged;
    }
}

TEST_F(AppServer, AnOversizedLengthClosesTheConnectionBeforeReadingIt) {
    auto console = Connect();
    // A second, raw socket lets the test write a bare length header; the first console is used at
    // the end to show the server still serves others.
    asio::io_context context;
    asio::ip::tcp::socket raw(context);
    raw.connect({asio::ip::make_address("127.0.0.1"), server->Port()});
    unsigned char welcomeHeader[4];
    asio::read(raw, asio::buffer(welcomeHeader));
    // The welcome is a frame too: its four-byte header gives the length of the text to read and
    // discard.
    std::string welcome(static_cast<std::size_t>(DecodeFrameLength(welcomeHeader)), '\0');
    asio::read(raw, asio::buffer(welcome));
    // As a big-endian length, 0x01100000 is 17825792, the number the log line must show.
    const unsigned char tooLong[4] = {0x01, 0x10, 0x00, 0x00};  // 17 MiB
    asio::write(raw, asio::buffer(tooLong));
    char byte;
    asio::error_code error;
    // The server closes without waiting for the announced bytes, so this read ends in end of file.
    raw.read_some(asio::buffer(&byte, 1), error);
    EXPECT_EQ(error, asio::error::eof);
    EXPECT_NE(LogText().find("Closing connection from 127.0.0.1: frame length 17825792 is out of "
                             "range"),
              std::string::npos);
    EXPECT_EQ(console->Request(kPing, milliseconds(2000)), kPingReply);
}

// The server owns its connection threads: destroying it ends each one, also those blocked in a
// read or in the middle of a frame, and by then every console has been disconnected.
TEST_F(AppServer, DestroyingTheServerEndsEveryConnectionBeforeReturning) {
    // Three consoles that only took their welcome, so their connection threads sit in a read.
    std::vector<std::unique_ptr<ConsoleClient>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(Connect());
        ASSERT_EQ(idle.back()->Welcome(), kWelcome);
    }
    asio::io_context context;
    asio::ip::tcp::socket halfFrame(context);
    halfFrame.connect({asio::ip::make_address("127.0.0.1"), server->Port()});
    unsigned char welcomeHeader[4];
    asio::read(halfFrame, asio::buffer(welcomeHeader));
    std::string welcome(static_cast<std::size_t>(DecodeFrameLength(welcomeHeader)), '\0');
    asio::read(halfFrame, asio::buffer(welcome));
    // The server's thread for this socket is left waiting for the rest of the frame.
    const unsigned char header[4] = {0x00, 0x00, 0x01, 0x00};  // 256 bytes announced, none sent
    asio::write(halfFrame, asio::buffer(header));

    const auto began = std::chrono::steady_clock::now();
    server.reset();
    // Destruction must not wait for the 256 bytes that never come.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));

    for (auto& console : idle) {
        EXPECT_FALSE(console->Receive(milliseconds(2000)));
        EXPECT_TRUE(console->Closed());
    }
    char byte;
    asio::error_code error;
    halfFrame.read_some(asio::buffer(&byte, 1), error);
    // Either an orderly close or a reset counts, depending on how the socket was shut.
    EXPECT_TRUE(error == asio::error::eof || error == asio::error::connection_reset) << error;
}

// Connections that end free their place under the cap: far more than the cap, one after
// another, are all served.
// A connection holds its place until its thread has ended, a little after the console closed
// it; a place that is never given back would lock every console out after 64 connections.
TEST_F(AppServer, ConnectionsThatEndedLeaveRoomForNewOnes) {
    // Connections are opened one at a time, each closed when its unique_ptr goes out of scope at
    // the end of the iteration.
    for (std::size_t i = 0; i < 3 * kMaxConsoleConnections; ++i) {
        std::unique_ptr<ConsoleClient> console;
        // Retries for up to about two seconds, 100 tries 20 ms apart, while the place of the
        // previous connection is not yet free.
        for (int attempt = 0; !console && attempt < 100; ++attempt) {
            try {
                console = Connect();
            } catch (const std::exception&) {
                std::this_thread::sleep_for(milliseconds(20));  // places are still being freed
            }
        }
        ASSERT_TRUE(console) << "connection " << i << " never found a place";
        ASSERT_EQ(console->Request(kPing, milliseconds(2000)), kPingReply) << "connection " << i;
    }
}

TEST_F(AppServer, RefusesPeersOtherThanTheLoopbackAddress) {
    asio::io_context context;
    asio::ip::tcp::socket remote(context);
    remote.open(asio::ip::tcp::v4());
    remote.bind({asio::ip::make_address("127.0.0.2"), 0});
    remote.connect({asio::ip::make_address("127.0.0.1"), server->Port()});
    char byte;
    asio::error_code error;
    remote.read_some(asio::buffer(&byte, 1), error);
    EXPECT_TRUE(error == asio::error::eof || error == asio::error::connection_reset);
    EXPECT_NE(LogText().find("Unauthorized client.  Client is not on local machine. Client is at "
                             "127.0.0.2. Disconnecting client"),
              std::string::npos);
    // A refused peer is never counted as a notification receiver.
    EXPECT_EQ(server->NotificationClientCount(), 0u);
}

TEST_F(AppServer, EveryOpenConsoleReceivesTheNotificationsNewestFirst) {
    auto first = Connect();
    // Each wait makes sure the console is registered before notifications are sent, or it could
    // miss them.
    WaitForReceivers(1);
    auto second = Connect();
    WaitForReceivers(2);
    const std::string updated = BuildNotification("DEVICEMANAGER", "CISCOAXLUPDATED");
    const std::string sip = BuildNotification("DEVICEMANAGER", "SIPEXTENSIONUPDATED");
    server->SendClientNotification(updated);
    server->SendClientNotification(sip);
    // Sending only queues; SendQueuedNotifications delivers, and it sends the later notification
    // first.
    server->SendQueuedNotifications();

    for (auto* console : {first.get(), second.get()}) {
        EXPECT_EQ(console->Receive(milliseconds(2000)), sip);
        EXPECT_EQ(console->Receive(milliseconds(2000)), updated);
    }

    // A console that leaves (a zentranactl run) takes nothing from the one that stays.
    second->Close();
    WaitForReceivers(1);
    server->SendClientNotification(updated);
    server->SendQueuedNotifications();
    EXPECT_EQ(first->Receive(milliseconds(2000)), updated);
    EXPECT_EQ(first->Request(kPing, milliseconds(2000)), kPingReply);
    EXPECT_NE(LogText().find("Sending notification to front end: " + updated), std::string::npos);
}

TEST_F(AppServer, NotificationsQueuedWhileStoppingAreDroppedSilently) {
    auto console = Connect();
    WaitForReceivers(1);
    // With ServiceStopping set, a send neither queues nor delivers: the queue stays empty, the
    // console hears nothing and nothing is logged.
    ServiceStopping = -1;
    server->SendClientNotification(BuildNotification("DEVICEMANAGER", "CISCOAXLUPDATED"));
    server->SendQueuedNotifications();
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_EQ(console->Receive(milliseconds(200)), std::nullopt);
    EXPECT_EQ(LogText().find("Sending notification"), std::string::npos);
}

TEST_F(AppServer, RepliesAndNotificationsNeverInterleaveWithinAFrame) {
    auto console = Connect();
    WaitForReceivers(1);
    constexpr int kEach = 200;
    // Two threads write to the same connection: the notifier pushes 200 notifications while this
    // thread sends 200 pings.
    std::thread notifier([this] {
        for (int i = 0; i < kEach; ++i) {
            server->SendClientNotification(BuildNotification("DEVICEMANAGER", std::to_string(i)));
            server->SendQueuedNotifications();
        }
    });
    int replies = 0;
    int notifications = 0;
    // A request that gets its reply counts toward replies; one that times out adds nothing.
    for (int i = 0; i < kEach; ++i) {
        // Notifications that arrive while a reply is awaited go to the callback; each must parse
        // as a whole QXMESSAGE, which a frame mixed with a reply would not.
        console->Request(kPing, milliseconds(5000),
                         [&](const std::string& message) {
                             EXPECT_EQ(MessageRoot(message), "QXMESSAGE") << message;
                             ++notifications;
                         })
                .has_value()
            ? ++replies
            : 0;
    }
    notifier.join();
    // Notifications still in flight after the notifier ends are drained until 300 ms pass without
    // one.
    while (auto message = console->Receive(milliseconds(300))) {
        EXPECT_EQ(MessageRoot(*message), "QXMESSAGE") << *message;
        ++notifications;
    }
    EXPECT_EQ(replies, kEach);
    EXPECT_EQ(notifications, kEach);
}

}  // namespace
}  // namespace zentrana
