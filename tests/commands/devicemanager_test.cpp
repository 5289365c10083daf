// The DEVICEMANAGER object: routing, the busy flag, and what crosses the console connection.
#include "service/commands/devicemanagerfunctions.h"

#include <gtest/gtest.h>

#include <thread>

#include "service/appserver/torvaneappserver.h"
#include "service/protocol/envelope.h"
#include "tests/commands/devicemanagerfixture.h"

namespace zentrana::test {
namespace {

using std::chrono::milliseconds;

TEST_F(DeviceManagerTest, UnknownCommandsRunNothing) {
    // Matching is exact: a lower-case name or a trailing space is unknown too.
    for (const std::string command : {"NOSUCHCOMMAND", "listciscocms", "ADDCISCOCM "}) {
        // AskText starts the body as "left over", so an empty reply shows the handler cleared it.
        EXPECT_EQ(Ask(command, {"10.0.0.1", "8443", "u", "p"}), "") << command;
    }
    // The table is still empty, so no add ran.
    EXPECT_TRUE(Rows("select ipaddress from ciscocm").empty());
}

TEST_F(DeviceManagerTest, ParametersAreReadByPositionNotByName) {
    const std::string request =
        "<QXAPPCLIENT><QXOBJECT NAME=\"DEVICEMANAGER\"></QXOBJECT>"
        "<QXCOMMAND NAME=\"ADDCISCOCM\"></QXCOMMAND><PARAMETERS CISCOAXLPORT=\"8443\" "
        "CISCOAXLIP=\"10.0.0.1\" CISCOAXLUSERNAME=\"u\" CISCOAXLPASSWORD=\"p\"></PARAMETERS>"
        "</QXAPPCLIENT>";
    EXPECT_EQ(AskText(request), Status(-1572, "Invalid port value"));
}

TEST_F(DeviceManagerTest, ACommandWithoutItsParameterElementEndsWithoutReply) {
    // Without PARAMETERS the handler throws RequestError out instead of writing a body.
    EXPECT_THROW(AskText(BuildRequest("DEVICEMANAGER", "ADDCISCOCM", {})), RequestError);
    // The busy flag is cleared even after the throw, and the next command runs normally.
    EXPECT_FALSE(Manager().devprocessing());
    EXPECT_EQ(Ask("ADDCISCOCM", {"10.0.0.1", "8443", "u", "p"}), "");
}

// Both commands call into discovery while they hold the busy flag; if they ever ran at the
// same time, the fake would see two calls at once.
TEST_F(DeviceManagerTest, CommandsFromTwoConnectionsRunOneAtATime) {
    const auto discovery = InstallFakeDiscovery();
    // A 2 ms dwell per discovery call makes any overlap between the two threads visible to the
    // fake.
    discovery->SetDwell(milliseconds(2));
    std::atomic<int> wrongReplies{0};
    const auto hammer = [&](const std::string& requestText, const std::string& expected) {
        TThreadDB db;  // each connection has its own session
        for (int i = 0; i < 40; ++i) {
            const QxRequest request(requestText);
            std::string body;
            Manager().ProcessDeviceManagerCommand(request, body, db);
            if (body != expected) {
                ++wrongReplies;
            }
        }
    };
    // AXLSETOPTIONS passes the connection to discovery and expects kOk. LISTAXLPHONES reads the
    // fake's empty phone list.
    std::thread options(
        hammer, BuildRequest("DEVICEMANAGER", "AXLSETOPTIONS", {"cucm", "8443", "u", "p"}), kOk);
    std::thread list(hammer, BuildRequest("DEVICEMANAGER", "LISTAXLPHONES", {}),
                     "<COUNT>0</COUNT>");
    options.join();
    list.join();

    // At no moment were two discovery calls inside the fake. All 40 connection updates were
    // recorded, and every reply matched.
    EXPECT_EQ(discovery->MostCallsAtOnce(), 1);
    EXPECT_EQ(discovery->Updates().size(), 40u);
    EXPECT_EQ(wrongReplies.load(), 0);
    EXPECT_FALSE(Manager().devprocessing());
}

// The DEVICEMANAGER object behind a real application server, as the service registers it.
class DeviceManagerServerTest : public DeviceManagerTest {
  protected:
    void SetUp() override {
        DeviceManagerTest::SetUp();
        // Registered under the same object name a console sends, so the server routes these
        // requests to the manager.
        router_.Register("DEVICEMANAGER",
                         [this](const QxRequest& request, std::string& body, TThreadDB& db) {
                             Manager().ProcessDeviceManagerCommand(request, body, db);
                         });
        queue_.Open();
        server_ = std::make_unique<TTorvaneAppServer>(router_, queue_);
        // Port 0 lets the listener take any free port, which Port() then reports to the client.
        server_->InitServer(std::make_unique<ConsoleListener>(0));
        console_.Connect("127.0.0.1", server_->Port(), milliseconds(2000));
    }

    void TearDown() override {
        // The client closes before the server is destroyed.
        console_.Close();
        server_.reset();
        DeviceManagerTest::TearDown();
    }

    std::string Send(const std::string& command, const std::vector<std::string>& values,
                     milliseconds timeout = milliseconds(3000)) {
        // A missing reply within the timeout becomes "", which no expected reply equals.
        return console_.Request(BuildRequest("DEVICEMANAGER", command, values), timeout)
            .value_or("");
    }

  private:
    CommandRouter router_;
    NotificationQueue queue_;
    std::unique_ptr<TTorvaneAppServer> server_;
    ConsoleClient console_;
};

TEST_F(DeviceManagerServerTest, UnknownCommandGetsThePlainSuccessStatus) {
    // Through the server an unknown command is answered with kOk in the reply envelope, although
    // the handler itself writes nothing.
    EXPECT_EQ(Send("NOSUCHCOMMAND", {"x"}), BuildReply("DEVICEMANAGER", "NOSUCHCOMMAND", kOk));
}

TEST_F(DeviceManagerServerTest, RepliesCarryTheHandlersBody) {
    // The second add of the same IP is refused. The list that follows holds one CM and shows no
    // password.
    EXPECT_EQ(Send("ADDCISCOCM", {"10.0.0.1", "8443", "u", "p"}),
              BuildReply("DEVICEMANAGER", "ADDCISCOCM", kOk));
    EXPECT_EQ(Send("ADDCISCOCM", {"10.0.0.1", "8443", "u", "p"}),
              BuildReply("DEVICEMANAGER", "ADDCISCOCM",
                         Status(-1572, "CM with the same IP address already exists")));
    EXPECT_EQ(Send("LISTCISCOCMS", {}),
              BuildReply("DEVICEMANAGER", "LISTCISCOCMS",
                         "<COUNT>1</COUNT><CLIENT IPADDRESS=\"10.0.0.1\" PORT=\"8443\" "
                         "USERNAME=\"u\"/>"));
}

TEST_F(DeviceManagerServerTest, ACommandThatEndsAbnormallyIsAnsweredWithAnErrorAndFreesTheObject) {
    // No parameter element where the command reads one.
    const std::string reply = Send("ADDCISCOCM", {});
    // Only the envelope and an error status with a negative code are checked, not the code itself.
    EXPECT_EQ(reply.find("<QXAPPSERVER><QXOBJECT NAME=\"DEVICEMANAGER\"></QXOBJECT><QXCOMMAND "
                         "NAME=\"ADDCISCOCM\"></QXCOMMAND><STATUS OSTATUS=\"E\" CODE=\"-"),
              0u)
        << reply;
    EXPECT_NE(LogText().find("Error parsing XML from client: "), std::string::npos);
    EXPECT_FALSE(Manager().devprocessing());
    // The object answers again, and the failed add stored nothing.
    EXPECT_EQ(Send("LISTCISCOCMS", {}),
              BuildReply("DEVICEMANAGER", "LISTCISCOCMS", "<COUNT>0</COUNT>"));
}

// Commands that carry a password, on paths that log database trouble.
TEST_F(DeviceManagerTest, PasswordsNeverReachTheLog) {
    const std::string secret = "Pa55-w0rd-XYZ";
    const auto discovery = InstallFakeDiscovery();
    // Every discovery call now throws, so the AXL paths log the error.
    discovery->FailWith("unreachable");
    ASSERT_EQ(Ask("ADDCISCOCM", {"10.0.0.1", "8443", "u", secret}), "");
    ASSERT_EQ(Ask("ADDCISCOPHONE", {"Lobby", "1", "10.1.1.1", "u", secret, "5"}), "");
    // These calls repeat or update stored entries while the fake discovery keeps failing. Their
    // replies are not checked; only the log is.
    Ask("ADDCISCOCM", {"10.0.0.1", "8443", "u", secret});
    Ask("EDITCISCOPHONE", {"Lobby", "Lobby", "1", "10.1.1.1", "u", secret, "5"});
    Ask("AXLSETOPTIONS", {"cucm", "8443", "u", secret});
    // Dropping the identity table makes the next adds fail when they take an identity.
    Exec("drop table identitysequence");
    Ask("ADDCISCOCM", {"10.0.0.2", "8443", "u", secret});
    Ask("ADDCISCOPHONE", {"Hall", "2", "10.1.1.2", "u", secret, "5"});
    // With both tables gone, the get and edit commands below fail on their queries.
    Exec("drop table ciscocm");
    Exec("drop table ciscophone");
    Ask("GETCISCOCM", {"10.0.0.1"});
    Ask("GETCISCOPHONE", {"Lobby"});
    Ask("EDITCISCOCM", {"0", "10.0.0.1", "8443", "u", secret});
    Ask("EDITCISCOPHONE", {"Lobby", "Lobby", "1", "10.1.1.1", "u", secret, "5"});

    const std::string log = LogText();
    EXPECT_NE(log.find("Error calling AXL Manager: unreachable"), std::string::npos);
    EXPECT_NE(log.find("Error running qry"), std::string::npos);
    // The password appears nowhere in the log, while both kinds of error were logged.
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
}

}  // namespace
}  // namespace zentrana::test
