// Call-manager records and the AXL and authentication options.
#include <gtest/gtest.h>
#include <httplib.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "service/host/inifile.h"
#include "tests/commands/devicemanagerfixture.h"
#include "tests/support/freeport.h"

namespace zentrana::test {
namespace {

using std::chrono::milliseconds;

// Reply for a call manager whose address another record already holds; the add, edit and
// database-refusal tests all expect this same text.
const std::string kCMExists = Status(-1572, "CM with the same IP address already exists");

using CiscoCMTest = DeviceManagerTest;

// Loads the settings file that the option commands write; EXPECT_TRUE records a failure but still
// returns the IniFile, so the caller's comparisons run and report too.
IniFile SavedSettings() {
    IniFile ini;
    EXPECT_TRUE(ini.Load(SettingsFile()));
    return ini;
}

TEST_F(CiscoCMTest, AddStoresTheCallManagerNumberedFromZero) {
    EXPECT_EQ(Ask("ADDCISCOCM", {"10.0.0.2", "8443", "axluser", "secret"}), "");
    EXPECT_EQ(Ask("ADDCISCOCM", {"10.0.0.1", "443", "other", "pw"}), "");
    EXPECT_EQ(Rows("select ciscocmid,ipaddress,axlport,username,password from ciscocm order by "
                   "ciscocmid"),
              (std::vector<std::vector<std::string>>{{"0", "10.0.0.2", "8443", "axluser", "secret"},
                                                     {"1", "10.0.0.1", "443", "other", "pw"}}));
}

// A port with a letter and an empty port are refused alike, and the duplicate is refused on
// address alone, since its port, user and password all differ; the final query shows that no
// refused add stored a row.
TEST_F(CiscoCMTest, AddRefusesABadPortAndAKnownAddress) {
    ASSERT_EQ(Ask("ADDCISCOCM", {"10.0.0.1", "8443", "u", "p"}), "");
    EXPECT_EQ(Ask("ADDCISCOCM", {"10.0.0.2", "84x3", "u", "p"}),
              Status(-1572, "Invalid port value"));
    EXPECT_EQ(Ask("ADDCISCOCM", {"10.0.0.2", "", "u", "p"}), Status(-1572, "Invalid port value"));
    EXPECT_EQ(Ask("ADDCISCOCM", {"10.0.0.1", "9443", "v", "q"}), kCMExists);
    EXPECT_EQ(Rows("select ipaddress,axlport from ciscocm"),
              (std::vector<std::vector<std::string>>{{"10.0.0.1", "8443"}}));
}

// A duplicate that the check before the insert does not see (another connection inserting at
// the same moment) is refused by the database; the reply must say so, not report success. An
// extra unique index that ignores letter case stands in for the other connection's row.
TEST_F(CiscoCMTest, AddThatTheDatabaseRefusesIsNotAnsweredWithSuccess) {
    // With this index, "CUCM.example" collides with "cucm.example" only at insert time, because
    // the exact-text check before the insert lets it through; the second add must still answer
    // kCMExists, and the count shows the row was not kept.
    Exec("create unique index cmaddressnocase on ciscocm(lower(ipaddress))");
    ASSERT_EQ(Ask("ADDCISCOCM", {"cucm.example", "8443", "u", "p"}), "");
    EXPECT_EQ(Ask("ADDCISCOCM", {"CUCM.example", "8443", "u", "p"}), kCMExists);
    EXPECT_EQ(Rows("select count(*) from ciscocm")[0][0], "1");
}

TEST_F(CiscoCMTest, EditChangesTheRecordNamedByItsId) {
    ASSERT_EQ(Ask("ADDCISCOCM", {"10.0.0.1", "8443", "u", "p"}), "");
    // EDITCISCOCM takes the record id first, then the same four values as ADDCISCOCM, and here
    // replaces all four.
    EXPECT_EQ(Ask("EDITCISCOCM", {"0", "10.0.0.9", "9443", "u2", "p2"}), "");
    EXPECT_EQ(Rows("select ipaddress,axlport,username,password from ciscocm"),
              (std::vector<std::vector<std::string>>{{"10.0.0.9", "9443", "u2", "p2"}}));
}

TEST_F(CiscoCMTest, EditToTheAddressOfAnotherCallManagerIsRefused) {
    ASSERT_EQ(Ask("ADDCISCOCM", {"10.0.0.1", "8443", "u", "p"}), "");
    ASSERT_EQ(Ask("ADDCISCOCM", {"10.0.0.2", "8443", "u", "p"}), "");
    EXPECT_EQ(Ask("EDITCISCOCM", {"1", "10.0.0.1", "1", "x", "y"}), kCMExists);
    EXPECT_EQ(Rows("select ipaddress,axlport from ciscocm where ciscocmid=1"),
              (std::vector<std::vector<std::string>>{{"10.0.0.2", "8443"}}));
}

TEST_F(CiscoCMTest, EditWithAnIdOrPortThatIsNoNumberIsRefused) {
    ASSERT_EQ(Ask("ADDCISCOCM", {"10.0.0.1", "8443", "u", "p"}), "");
    EXPECT_EQ(Ask("EDITCISCOCM", {"zero", "10.0.0.1", "8443", "u", "p"}),
              Status(-1572, "Invalid call manager id"));
    EXPECT_EQ(Ask("EDITCISCOCM", {"0", "10.0.0.1", "port", "u", "p"}),
              Status(-1572, "Invalid port value"));
    // The id is read first.
    EXPECT_EQ(Ask("EDITCISCOCM", {"", "10.0.0.1", "", "u", "p"}),
              Status(-1572, "Invalid call manager id"));
    // Refused edits must leave Manager().devprocessing() false and the stored port unchanged, so a
    // refusal leaves neither the flag nor the row altered.
    EXPECT_FALSE(Manager().devprocessing());
    EXPECT_EQ(Rows("select axlport from ciscocm")[0][0], "8443");
}

TEST_F(CiscoCMTest, RemoveDeletesByAddressOnly) {
    ASSERT_EQ(Ask("ADDCISCOCM", {"10.0.0.1", "8443", "u", "p"}), "");
    ASSERT_EQ(Ask("ADDCISCOCM", {"10.0.0.2", "8443", "u", "p"}), "");
    // Removing an address that no record has answers empty, like a successful remove, and the
    // query shows it deleted nothing.
    EXPECT_EQ(Ask("REMOVECISCOCM", {"10.0.0.3"}), "");
    EXPECT_EQ(Ask("REMOVECISCOCM", {"10.0.0.1"}), "");
    EXPECT_EQ(Rows("select ipaddress from ciscocm"),
              (std::vector<std::vector<std::string>>{{"10.0.0.2"}}));
}

TEST_F(CiscoCMTest, ListGivesCountThenEveryCallManagerByAddressWithoutPassword) {
    EXPECT_EQ(Ask("LISTCISCOCMS"), "<COUNT>0</COUNT>");
    ASSERT_EQ(Ask("ADDCISCOCM", {"10.0.0.2", "8443", "b&\"<", "p"}), "");
    ASSERT_EQ(Ask("ADDCISCOCM", {"10.0.0.1", "443", "a", "p"}), "");
    EXPECT_EQ(Ask("LISTCISCOCMS"),
              "<COUNT>2</COUNT>"
              "<CLIENT IPADDRESS=\"10.0.0.1\" PORT=\"443\" USERNAME=\"a\"/>"
              "<CLIENT IPADDRESS=\"10.0.0.2\" PORT=\"8443\" USERNAME=\"b&amp;&quot;&lt;\"/>");
}

TEST_F(CiscoCMTest, GetGivesOneRecordOrNothing) {
    ASSERT_EQ(Ask("ADDCISCOCM", {"10.0.0.5", "8443", "axl", "pw"}), "");
    // GETCISCOCM uses other attribute names than the list, includes the password and omits the
    // address it was asked for; an unknown address gives an empty reply, not an error.
    EXPECT_EQ(Ask("GETCISCOCM", {"10.0.0.5"}),
              "<CLIENT CISCOCMID=\"0\" AXLPORT=\"8443\" USERNAME=\"axl\" PASSWORD=\"pw\"/>");
    EXPECT_EQ(Ask("GETCISCOCM", {"10.0.0.6"}), "");
}

TEST_F(CiscoCMTest, ReadsThatFailInTheDatabaseAreReported) {
    // Without the table, every query fails: the list and the get each have a -2009 message of
    // their own, while the remove gives the fixture's general save error.
    Exec("drop table ciscocm");
    EXPECT_EQ(Ask("LISTCISCOCMS"),
              Status(-2009, "Database error getting Cisco call managers. See logs."));
    EXPECT_EQ(Ask("GETCISCOCM", {"10.0.0.5"}),
              Status(-2009, "Database error getting Cisco call manager. See logs."));
    EXPECT_EQ(Ask("REMOVECISCOCM", {"10.0.0.5"}), kSaveError);
}

TEST_F(CiscoCMTest, AXLOptionsAreStoredSavedAndHandedToDiscovery) {
    // The fake records each update handed to discovery, so the test can check what reached it.
    const auto discovery = InstallFakeDiscovery();
    // Unlike the record commands, which answer empty on success, the options command answers kOk.
    EXPECT_EQ(Ask("AXLSETOPTIONS", {"cucm1", "9443", "admin", "s3cret"}), kOk);

    EXPECT_EQ(Store().Current().ciscoAxlIp, "cucm1");
    EXPECT_EQ(Store().Current().ciscoAxlPort, 9443);
    EXPECT_EQ(Store().Current().ciscoAxlUser, "admin");
    EXPECT_EQ(Store().Current().ciscoAxlPassword, "s3cret");
    // The options go to the Main section of the settings file as well as to the in-memory store.
    const IniFile ini = SavedSettings();
    EXPECT_EQ(ini.GetString("Main", "CiscoAXLIP", ""), "cucm1");
    EXPECT_EQ(ini.GetInt("Main", "CiscoAXLPort", 0), 9443);

    // Exactly one update, carrying all four values, shows the command hands the options to
    // discovery once.
    const auto updates = discovery->Updates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].ip, "cucm1");
    EXPECT_EQ(updates[0].port, 9443);
    EXPECT_EQ(updates[0].user, "admin");
    EXPECT_EQ(updates[0].password, "s3cret");
}

TEST_F(CiscoCMTest, AXLOptionsWithABadPortChangeNothing) {
    const auto discovery = InstallFakeDiscovery();
    // A port that is no number is refused with a -3201 warning before anything changes: the store
    // keeps its empty address and port 8443, no settings file is written and discovery gets no
    // update.
    EXPECT_EQ(Ask("AXLSETOPTIONS", {"cucm1", "none", "admin", "s3cret"}),
              Status(-3201, "Warning: Invalid AXL port"));
    EXPECT_EQ(Store().Current().ciscoAxlIp, "");
    EXPECT_EQ(Store().Current().ciscoAxlPort, 8443);
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
    EXPECT_TRUE(discovery->Updates().empty());
}

TEST_F(CiscoCMTest, AXLOptionsSucceedWhenDiscoveryFailsOrIsNotRunning) {
    // A failing discovery call is only logged; the command still answers kOk.
    InstallFakeDiscovery()->FailWith("AXL thread gone");
    EXPECT_EQ(Ask("AXLSETOPTIONS", {"cucm1", "8443", "admin", "s3cret"}), kOk);
    EXPECT_NE(LogText().find("Error calling AXL Manager: AXL thread gone"), std::string::npos);

    // With discovery stopped, the command still answers kOk and the store takes the new address.
    Discovery().Stop();
    EXPECT_EQ(Ask("AXLSETOPTIONS", {"cucm2", "8443", "admin", "s3cret"}), kOk);
    EXPECT_EQ(Store().Current().ciscoAxlIp, "cucm2");
}

// One GET of /authenticate with a 300 ms connect timeout and a one-second read timeout; it is true
// only for status 200 with the body "UN-AUTHORIZED", and false when nothing accepts the
// connection.
bool AuthServerAnswers(unsigned short port) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(0, 300000);
    client.set_read_timeout(1);
    const auto result = client.Get("/authenticate");
    return result && result->status == 200 && result->body == "UN-AUTHORIZED";
}

// The server binds its port on a thread of its own, shortly after it is started.
bool AuthServerComesUp(unsigned short port) {
    // Up to 100 tries 20 ms apart, plus each try's own timeouts, so a server that never binds
    // costs at least two seconds before this gives up.
    for (int i = 0; i < 100; ++i) {
        if (AuthServerAnswers(port)) {
            return true;
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
    return false;
}

class AuthServerOptionsTest : public DeviceManagerTest {
  protected:
    // Counts each place the start line for this port appears in the log; searching again from at +
    // 1 finds every later copy once, so a restart would show up as 2.
    std::size_t StartLines(unsigned short port) const {
        const std::string line = "Starting authentication server on port: " + std::to_string(port);
        std::size_t count = 0;
        const std::string log = LogText();
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            ++count;
        }
        return count;
    }
};

TEST_F(AuthServerOptionsTest, NewPortMovesTheRunningServer) {
    // Nothing is bound between the two calls, so FreePort could hand out the same port twice; the
    // assert keeps the test from comparing a port with itself.
    const unsigned short first = FreePort();
    const unsigned short second = FreePort();
    ASSERT_NE(first, second);

    // Mode 0 with a port starts the server, which binds shortly after, hence the polling.
    ASSERT_EQ(Ask("AUTHSERVERSETOPTIONS", {"0", std::to_string(first)}), kOk);
    ASSERT_TRUE(AuthServerComesUp(first));

    ASSERT_EQ(Ask("AUTHSERVERSETOPTIONS", {"0", std::to_string(second)}), kOk);
    // After the move the old port is closed, the new one answers, and it was started exactly once;
    // the store and the settings file both hold the new port.
    EXPECT_FALSE(AuthServerAnswers(first));
    EXPECT_TRUE(AuthServerComesUp(second));
    EXPECT_EQ(StartLines(second), 1u);
    EXPECT_EQ(Store().Current().authenticationPort, second);
    EXPECT_EQ(SavedSettings().GetInt("Main", "AuthenticationPort", 0), second);
}

TEST_F(AuthServerOptionsTest, SameValuesLeaveTheRunningServerAlone) {
    const unsigned short port = FreePort();
    ASSERT_EQ(Ask("AUTHSERVERSETOPTIONS", {"0", std::to_string(port)}), kOk);
    ASSERT_TRUE(AuthServerComesUp(port));

    // Sending the same mode and port again keeps the server answering, and the start count staying
    // at 1 shows it was not restarted.
    EXPECT_EQ(Ask("AUTHSERVERSETOPTIONS", {"0", std::to_string(port)}), kOk);
    EXPECT_TRUE(AuthServerAnswers(port));
    EXPECT_EQ(StartLines(port), 1u);
}

TEST_F(AuthServerOptionsTest, ModeOneStopsTheServerAndStartsNone) {
    const unsigned short port = FreePort();
    ASSERT_EQ(Ask("AUTHSERVERSETOPTIONS", {"0", std::to_string(port)}), kOk);
    ASSERT_TRUE(AuthServerComesUp(port));

    // Mode 1 stops the server; the port sent with it is never started, as the zero start lines for
    // 8104 show.
    EXPECT_EQ(Ask("AUTHSERVERSETOPTIONS", {"1", "8104"}), kOk);
    EXPECT_FALSE(AuthServerAnswers(port));
    EXPECT_FALSE(Authentication().Running());
    EXPECT_EQ(Store().Current().authenticationMode, 1);
    EXPECT_EQ(StartLines(8104), 0u);
}

// A console may still send the options after the stop sequence has stopped the server.
TEST_F(AuthServerOptionsTest, AfterTheStopNewOptionsAreSavedButStartNoServer) {
    const unsigned short first = FreePort();
    ASSERT_EQ(Ask("AUTHSERVERSETOPTIONS", {"0", std::to_string(first)}), kOk);
    ASSERT_TRUE(AuthServerComesUp(first));
    // Stopping the server directly stands in for the stop sequence; after it, new options still
    // reach the settings file but start nothing.
    Authentication().Stop();
    EXPECT_FALSE(AuthServerAnswers(first));

    const unsigned short second = FreePort();
    EXPECT_EQ(Ask("AUTHSERVERSETOPTIONS", {"0", std::to_string(second)}), kOk);
    EXPECT_FALSE(Authentication().Running());
    EXPECT_EQ(StartLines(second), 0u);
    EXPECT_EQ(SavedSettings().GetInt("Main", "AuthenticationPort", 0), second);
}

TEST_F(AuthServerOptionsTest, ValuesThatAreNoNumbersChangeNothing) {
    // A bad mode, a bad port and both empty each draw the same warning; afterwards the store keeps
    // mode and port 0, no server runs and no settings file exists.
    for (const auto& values :
         std::vector<std::vector<std::string>>{{"x", "9000"}, {"0", "port"}, {"", ""}}) {
        EXPECT_EQ(Ask("AUTHSERVERSETOPTIONS", values),
                  Status(-3201, "Warning: Authentication mode/port is invalid"));
    }
    EXPECT_EQ(Store().Current().authenticationMode, 0);
    EXPECT_EQ(Store().Current().authenticationPort, 0);
    EXPECT_FALSE(Authentication().Running());
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

}  // namespace
}  // namespace zentrana::test
