/*
 * Runs AuthHttpServer on a free local port, with a fixture thread calling ServeFor in short slices
 * until Stop sets the flag. Raw TCP clients send whole, split or unfinished requests. The tests
 * check the status line, the body and the Connection: close header, and that a connection is
 * closed on timeout, beyond the connection cap and on shutdown. Credentials are judged by Decide,
 * which authorizes only one user and password pair.
 */
#include "service/phones/authhttpserver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tests/phones/phonetestsupport.h"
#include "tests/phones/rawclient.h"
#include "tests/support/freeport.h"

namespace zentrana {
namespace {

using std::chrono::milliseconds;
using test::FreePort;
using test::RawClient;

// An upper bound on every read, so a server that never closes fails the test instead of hanging
// it.
constexpr auto kHangLimit = milliseconds(5000);

// The second argument is ignored, and any pair other than alice and s3cret gets UN-AUTHORIZED.
std::string Decide(const ClaimedCredential& claim, const std::string&) {
    return claim.user == "alice" && claim.password == "s3cret" ? "AUTHORIZED" : "UN-AUTHORIZED";
}

// Returns the text up to the first CRLF, or the whole reply if it has none.
std::string StatusLine(const std::string& reply) {
    return reply.substr(0, reply.find("\r\n"));
}

// A server on a free port, served by a thread of the fixture.
class AuthHttpServerTest : public ::testing::Test {
  protected:
    // Listen must succeed before the thread starts. Each ServeFor call lasts about 10 ms, so the
    // loop checks the stop flag at least that often.
    void Start(AuthServerLimits limits) {
        port = FreePort();
        server = std::make_unique<AuthHttpServer>(limits, Decide);
        ASSERT_TRUE(server->Listen(port));
        loop = std::thread([this] {
            while (!stopping.load()) {
                server->ServeFor(milliseconds(10));
            }
        });
    }

    // The thread is joined before the server is destroyed because the thread uses the server.
    // Calling Stop a second time finds nothing to join and resets an empty pointer.
    void Stop() {
        stopping.store(true);
        if (loop.joinable()) {
            loop.join();
        }
        server.reset();
    }

    void TearDown() override { Stop(); }

    // The reply to a whole request, sent in one piece.
    std::string Ask(const std::string& request) {
        // FinishSending ends the client's sending side, so the server sees that the whole request
        // has arrived.
        RawClient connection(port);
        connection.Send(request);
        connection.FinishSending();
        // A connection still open at the limit yields "(still open)", which fails any status or
        // body check.
        return connection.ReadUntilClosed(kHangLimit).value_or("(still open)");
    }

    int port = 0;
    std::unique_ptr<AuthHttpServer> server;
    std::atomic<bool> stopping{false};
    std::thread loop;
};

TEST_F(AuthHttpServerTest, ClosesAConnectionThatDoesNotDeliverItsRequestInTime) {
    // A 300 ms timeout and a cap of 16 connections. The three inputs are no bytes, headers without
    // the blank line, and a body of 12 bytes where Content-Length promises 50.
    Start({milliseconds(300), 16});
    const std::string partial[] = {
        "",
        "GET /?UserID=alice&Password=s3cret HTTP/1.1\r\nHost: pager\r\n",
        "POST / HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 50\r\n\r\nUserID=alice",
    };
    std::vector<std::unique_ptr<RawClient>> connections;
    for (const std::string& bytes : partial) {
        connections.push_back(std::make_unique<RawClient>(port));
        connections.back()->Send(bytes);
    }
    // All connections were opened together, so their timeouts run at the same time while the reads
    // happen one after another.
    for (std::size_t i = 0; i < connections.size(); ++i) {
        const auto received = connections[i]->ReadUntilClosed(kHangLimit);
        ASSERT_TRUE(received) << "still open: " << partial[i];
        // A connection that times out is closed without any reply bytes.
        EXPECT_EQ(*received, "") << partial[i];
    }
}

TEST_F(AuthHttpServerTest, AnswersARequestThatArrivesInPieces) {
    Start({milliseconds(2000), 16});
    RawClient connection(port);
    // The split falls between CR and LF and again inside the body, so the server has to join
    // reads; Content-Length 28 is the length of UserID=alice&Password=s3cret.
    connection.Send("POST /authenticate.asp HTTP/1.1\r\nHost: pager\r");
    std::this_thread::sleep_for(milliseconds(50));
    connection.Send(
        "\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 28\r\n\r\nUser");
    std::this_thread::sleep_for(milliseconds(50));
    connection.Send("ID=alice&Password=s3cret");
    const auto reply = connection.ReadUntilClosed(kHangLimit);
    ASSERT_TRUE(reply);
    EXPECT_EQ(StatusLine(*reply), "HTTP/1.1 200 OK");
    EXPECT_TRUE(reply->ends_with("\r\n\r\nAUTHORIZED")) << *reply;
}

TEST_F(AuthHttpServerTest, AnswersEachMethodAsItDeserves) {
    Start({milliseconds(2000), 16});
    const struct {
        const char* name;
        std::string request;
        const char* status;
        const char* body;
    } cases[] = {
        {"GET", "GET /?UserID=alice&Password=s3cret HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK",
         "AUTHORIZED"},
        {"HEAD", "HEAD /?UserID=alice&Password=s3cret HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", ""},
        {"HTTP/1.0 with bare line ends", "GET /?UserID=alice&Password=no HTTP/1.0\n\n",
         "HTTP/1.1 200 OK", "UN-AUTHORIZED"},
        {"form body",
         "POST / HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 28\r\n\r\nUserID=alice&Password=s3cret",
         "HTTP/1.1 200 OK", "AUTHORIZED"},
        {"other method", "DELETE / HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed",
         "Method Not Allowed"},
        {"malformed", "HELLO\r\n\r\n", "HTTP/1.1 400 Bad Request", "Bad Request"},
        {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n",
         "HTTP/1.1 411 Length Required", "Length Required"},
        {"body too large",
         "POST / HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" + std::string(20000, 'x'),
         "HTTP/1.1 413 Content Too Large", "Content Too Large"},
        {"head too large", "GET / HTTP/1.1\r\nX-Filler: " + std::string(40000, 'x') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large", "Request Header Fields Too Large"},
    };
    for (const auto& c : cases) {
        const std::string reply = Ask(c.request);
        EXPECT_EQ(StatusLine(reply), c.status) << c.name;
        EXPECT_TRUE(reply.ends_with(std::string("\r\n\r\n") + c.body)) << c.name << ": " << reply;
        // Every reply, refusals included, must say Connection: close.
        EXPECT_NE(reply.find("\r\nConnection: close\r\n"), std::string::npos) << c.name;
    }
}

TEST_F(AuthHttpServerTest, ClosesConnectionsBeyondTheCapAndServesAgainOnceOnesEnd) {
    // A timeout far beyond the wait below: only the cap can close a connection in time.
    Start({milliseconds(60000), 2});
    auto first = std::make_unique<RawClient>(port);
    auto second = std::make_unique<RawClient>(port);
    RawClient beyond(port);
    const auto refused = beyond.ReadUntilClosed(kHangLimit);
    ASSERT_TRUE(refused) << "a connection beyond the cap is still open";
    EXPECT_EQ(*refused, "");

    first.reset();
    second.reset();
    // The server notices closed connections on its own schedule, so the request is retried until
    // it succeeds or kHangLimit runs out.
    EXPECT_TRUE(test::Eventually(
        [this] {
            return Ask("GET /?UserID=alice&Password=s3cret HTTP/1.1\r\n\r\n")
                .ends_with("AUTHORIZED");
        },
        kHangLimit));
}

TEST_F(AuthHttpServerTest, StoppingClosesThePortAndTheOpenConnections) {
    Start({milliseconds(60000), 16});
    RawClient idle(port);
    idle.Send("GET / HTTP/1.1\r\n");
    // Let the server accept it first.
    std::this_thread::sleep_for(milliseconds(100));
    // After Stop, the idle connection must be closed, and connecting again must throw because
    // nothing is listening on the port.
    Stop();
    EXPECT_TRUE(idle.ReadUntilClosed(kHangLimit));
    EXPECT_THROW(RawClient late(port), std::system_error);
}

TEST(AuthHttpServerListen, RefusesAPortThatAnotherProgramListensOn) {
    asio::io_context context;
    // Port 0 gets a port from the operating system, and false turns off address reuse, so the
    // server's Listen on that port has to fail.
    asio::ip::tcp::acceptor other(context, {asio::ip::tcp::v4(), 0}, false);
    AuthHttpServer server({milliseconds(1000), 16}, Decide);
    EXPECT_FALSE(server.Listen(other.local_endpoint().port()));
}

}  // namespace
}  // namespace zentrana
