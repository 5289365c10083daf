/*
 * Runs a real TCiscoAuthServerThread on a free local port backed by a database in a temporary
 * folder. The tests probe it through httplib clients and raw sockets. The fixture stores two
 * phones, starts the server with a default credential, and polls until it answers. Teardown
 * releases the server before freeing the database and stopping logging. The tests cover which
 * credentials are authorized, the shape of each reply, closing idle or unfinished connections,
 * many open idle sockets, and stopping, restarting and port conflicts.
 */
#include "service/phones/ciscoauthserverthread.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/storage/globaldb.h"
#include "service/storage/threaddb.h"
#include "tests/phones/rawclient.h"
#include "tests/support/descriptorlimit.h"
#include "tests/support/freeport.h"
#include "tests/support/rows.h"
#include "tests/support/tempdir.h"

namespace zentrana {
namespace {

using std::chrono::milliseconds;
using test::FreePort;
using test::RawClient;

// The default phone credential that the server under test is given.
const PhoneCredential kPhoneCredential{"wexlortu", "wexlortu"};

// Far beyond any answer or time-out of the server; reaching it means the server hangs.
constexpr auto kThreadHangLimit = milliseconds(10000);

// An authentication server on a free port, with a database holding one phone.
class AuthServer : public ::testing::Test {
  protected:
    // The program folder and logging are set before the database is opened. Phones are stored
    // before the server starts, so the first request already sees them.
    void SetUp() override {
        SetProgramDir(home.path());
        SetLogOptions({});
        StartLogging(home.path() / "logs");
        InitDatabase();
        StorePhone("alice", "s3cret");
        // A phone with an empty user, used to show that an empty UserID never matches a stored
        // password.
        StorePhone("", "orphan-password");
        port = FreePort();
        server = TCiscoAuthServerThread::CreateIt(port, kPhoneCredential);
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        WaitUntilListening();
    }

    // The server is released first, so its thread no longer uses the database when the database is
    // freed.
    void TearDown() override {
        server.reset();
        FreeGlobalDatabase();
        StopLogging();
    }

    void StorePhone(const std::string& user, const std::string& password) {
        TThreadDB db;
        DbQuery insert(
            "insert into ciscophone(ciscophoneid, phonename, phoneip, phoneuser, "
            "phonepassword) values (" +
            NextIdentity("ciscophone", "ciscophoneid") + ", :name, :ip, :user, :password)");
        insert.SetParam("name", "SEP" + user + password);
        insert.SetParam("ip", "127.0.1." + std::to_string(++phones));
        insert.SetParam("user", user);
        insert.SetParam("password", password);
        test::Exec(db, insert);
    }

    // Polls up to 200 times, 10 ms apart, so for about two seconds. Any HTTP answer counts,
    // including UN-AUTHORIZED, because only the connection matters here.
    void WaitUntilListening() {
        for (int i = 0; i < 200; ++i) {
            if (client->Get("/")) {
                return;
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        FAIL() << "the authentication server does not listen";
    }

    // Flushes first so that lines still buffered reach the log files before they are read.
    std::string LogText() {
        FlushLog();
        return test::ReadFolderFiles(home.path() / "logs");
    }

    test::TempDir home;
    int phones = 0;
    int port = 0;
    std::shared_ptr<TCiscoAuthServerThread> server;
    std::unique_ptr<httplib::Client> client;
};

// Every answer has status 200 and differs only in its body. The path is ignored. An empty password
// is refused even for the default user, and lower-case field names do not count.
TEST_F(AuthServer, AuthorizesOnlyCredentialsThatTheServiceUsesForPhones) {
    const struct {
        std::string query;
        const char* answer;
    } cases[] = {
        {"/authenticate?UserID=wexlortu&Password=wexlortu&devicename=SEP0001", "AUTHORIZED"},
        {"/any/path?UserID=alice&Password=s3cret", "AUTHORIZED"},
        {"/?UserID=alice&Password=wrong", "UN-AUTHORIZED"},
        {"/?UserID=wexlortu&Password=", "UN-AUTHORIZED"},
        {"/?UserID=&Password=orphan-password", "UN-AUTHORIZED"},
        {"/?userid=wexlortu&password=wexlortu", "UN-AUTHORIZED"},
        {"/", "UN-AUTHORIZED"},
    };
    for (const auto& c : cases) {
        const auto response = client->Get(c.query);
        ASSERT_TRUE(response) << c.query;
        EXPECT_EQ(response->status, 200) << c.query;
        EXPECT_EQ(response->body, c.answer) << c.query;
    }
}

TEST_F(AuthServer, ReadsTheCredentialFromAFormBody) {
    const auto authorized = client->Post("/authenticate", "UserID=alice&Password=s3cret",
                                         "application/x-www-form-urlencoded");
    ASSERT_TRUE(authorized);
    EXPECT_EQ(authorized->body, "AUTHORIZED");
    const auto refused = client->Post("/authenticate", "UserID=alice&Password=guess",
                                      "application/x-www-form-urlencoded");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->body, "UN-AUTHORIZED");
}

// A server created with another credential accepts that one in place of the default, not as well
// as it. A fresh client is made for the new server.
TEST_F(AuthServer, AcceptsTheDefaultCredentialItWasGiven) {
    EXPECT_EQ(client->Get("/?UserID=wexlortu&Password=wexlortu")->body, "AUTHORIZED");
    server.reset();
    server = TCiscoAuthServerThread::CreateIt(port, {"pager", "n3w"});
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    WaitUntilListening();
    EXPECT_EQ(client->Get("/?UserID=pager&Password=n3w")->body, "AUTHORIZED");
    EXPECT_EQ(client->Get("/?UserID=wexlortu&Password=wexlortu")->body, "UN-AUTHORIZED");
}

// The refusal names the user but must not contain the password that was tried.
TEST_F(AuthServer, LogsARefusalWithoutThePassword) {
    client->Get("/?UserID=alice&Password=TopSecretGuess");
    const std::string log = LogText();
    EXPECT_NE(log.find("alice"), std::string::npos);
    EXPECT_EQ(log.find("TopSecretGuess"), std::string::npos);
}

TEST_F(AuthServer, ClosesEachConnectionAfterItsReply) {
    const auto response = client->Get("/?UserID=alice&Password=s3cret");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->get_header_value("Connection"), "close");
}

// "10" is the length of "AUTHORIZED", the body a GET would have carried.
TEST_F(AuthServer, AnswersHeadWithTheHeadersOfTheAnswerOnly) {
    const auto response = client->Head("/?UserID=alice&Password=s3cret");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "");
    EXPECT_EQ(response->get_header_value("Content-Length"), "10");
    EXPECT_EQ(response->get_header_value("Content-Type"), "text/plain");
}

// One connection sends nothing and the other sends a head with no blank line. The server must
// close both without writing a byte, well inside kThreadHangLimit.
TEST_F(AuthServer, ClosesAConnectionWhoseRequestNeverEnds) {
    RawClient silent(port);
    RawClient unfinished(port);
    unfinished.Send("GET /?UserID=alice&Password=s3cret HTTP/1.1\r\nHost: pager\r\n");
    for (RawClient* connection : {&silent, &unfinished}) {
        const auto received = connection->ReadUntilClosed(kThreadHangLimit);
        ASSERT_TRUE(received) << "an idle connection stays open";
        EXPECT_EQ(*received, "");
    }
}

// Client and server run in this process, so each connection takes a descriptor at both ends. That
// is why the limit needs 2 * kIdle plus headroom.
TEST_F(AuthServer, AnswersAPhoneWhileManyIdleConnectionsAreOpen) {
    constexpr std::size_t kIdle = 500;
    test::RaiseDescriptorLimit();
    if (test::DescriptorLimit() < 2 * kIdle + 100) {
        GTEST_SKIP() << "too few descriptors for " << kIdle << " connections";
    }
    asio::io_context context;
    std::vector<asio::ip::tcp::socket> idle;
    idle.reserve(kIdle);
    const asio::ip::tcp::endpoint server(asio::ip::make_address_v4("127.0.0.1"),
                                         static_cast<unsigned short>(port));
    for (std::size_t i = 0; i < kIdle; ++i) {
        idle.emplace_back(context).connect(server);
    }
    httplib::Client phone("127.0.0.1", port);
    // Five-second time-outs make a server stuck behind the idle sockets fail the test rather than
    // hang it.
    phone.set_connection_timeout(5);
    phone.set_read_timeout(5);
    const auto response = phone.Get("/authenticate.asp?UserID=alice&Password=s3cret");
    ASSERT_TRUE(response) << "no answer while idle connections are open";
    EXPECT_EQ(response->body, "AUTHORIZED");
}

TEST_F(AuthServer, TakesItsPortBackAtOnceAfterARestart) {
    // A connection that the server closes leaves the port's address lingering in the kernel.
    RawClient open(port);
    // An unfinished request that the server closes, so the closing side on the server's port is
    // the server itself.
    open.Send("GET / HTTP/1.1\r\n");
    ASSERT_TRUE(open.ReadUntilClosed(kThreadHangLimit));
    // The stop sequence used by these tests: SetStopped, then Terminate, then a bounded wait for
    // the thread to end.
    server->SetStopped();
    server->Terminate();
    ASSERT_TRUE(server->WaitEnded(milliseconds(1000)));

    server = TCiscoAuthServerThread::CreateIt(port, kPhoneCredential);
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    WaitUntilListening();
    // A thread that has not ended has bound the port, because a failed bind ends it, as the
    // port-in-use test shows.
    EXPECT_FALSE(server->ended());
    EXPECT_EQ(client->Get("/?UserID=alice&Password=s3cret")->body, "AUTHORIZED");
}

TEST_F(AuthServer, StopsListeningWhenStoppedAndTerminated) {
    server->SetStopped();
    server->Terminate();
    EXPECT_TRUE(server->WaitEnded(milliseconds(1000)));
    EXPECT_TRUE(server->finished());
    httplib::Client late("127.0.0.1", port);
    // A 200 ms connect time-out, so a refused or unanswered connection fails quickly.
    late.set_connection_timeout(0, 200000);
    EXPECT_FALSE(late.Get("/"));
}

// Whoever lets go of the server finds its thread over and its port free, so a restart can bind
// the port at once, with no wait and no thread left serving behind it.
TEST_F(AuthServer, LettingGoStopsTheServerAndFreesThePortBeforeReturning) {
    RawClient idle(port);
    // A partial request that leaves the connection open and waiting when the server is released.
    idle.Send("GET /?UserID=alice");
    server.reset();
    EXPECT_TRUE(idle.ReadUntilClosed(kThreadHangLimit)) << "a connection outlived its server";

    auto restarted = TCiscoAuthServerThread::CreateIt(port, kPhoneCredential);
    // Still running after 300 ms means the new server bound the port; a port still taken would
    // have ended its thread.
    ASSERT_FALSE(restarted->WaitEnded(milliseconds(300))) << "the port was still taken";
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    WaitUntilListening();
    EXPECT_EQ(client->Get("/?UserID=alice&Password=s3cret")->body, "AUTHORIZED");
    EXPECT_EQ(LogText().find("Unable to listen"), std::string::npos);
    // Handing the restarted server to the fixture lets TearDown release it.
    server = std::move(restarted);
}

// finished() tells a normal stop apart from a thread that ended because it could not listen.
TEST_F(AuthServer, APortInUseEndsTheThreadWithoutFinishing) {
    auto second = TCiscoAuthServerThread::CreateIt(port, kPhoneCredential);
    EXPECT_TRUE(second->WaitEnded(milliseconds(2000)));
    EXPECT_FALSE(second->finished());
    EXPECT_NE(LogText().find("Unable to listen on port " + std::to_string(port)),
              std::string::npos);
}

}  // namespace
}  // namespace zentrana
