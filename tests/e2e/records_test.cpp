// Call managers, phones, analog-to-digital extensions and the authentication options, through
// the running service.

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "tests/e2e/servicefixture.h"
#include "tests/support/freeport.h"

namespace zentrana::test {
namespace {

// Fixes the object of every request and reply to DEVICEMANAGER, so each test names only the
// command and its values.
class E2eRecords : public ServiceFixture {
  protected:
    std::string Command(const std::string& command, const std::vector<std::string>& values = {}) {
        return Ask(BuildRequest("DEVICEMANAGER", command, values));
    }
    static std::string Answer(const std::string& command, const std::string& body) {
        return Reply("DEVICEMANAGER", command, body);
    }
};

TEST_F(E2eRecords, CallManagersAndPhonesRefuseWhatAnotherRecordHas) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    // Duplicate call managers and phones share this code; only the message tells which field
    // clashed.
    const std::string cmExists = Status(-1572, "CM with the same IP address already exists");

    EXPECT_EQ(Command("ADDCISCOCM", {"10.0.0.1", "8443", "axl", "pw"}),
              Answer("ADDCISCOCM", kStatusOkBody.data()));
    EXPECT_EQ(Command("ADDCISCOCM", {"10.0.0.2", "8443", "axl", "pw"}),
              Answer("ADDCISCOCM", kStatusOkBody.data()));
    EXPECT_EQ(Command("ADDCISCOCM", {"10.0.0.1", "8443", "axl", "pw"}),
              Answer("ADDCISCOCM", cmExists));
    // An edit that would give a record an address another record already holds gets the same
    // refusal as an add.
    EXPECT_EQ(Command("EDITCISCOCM", {"1", "10.0.0.1", "8443", "axl", "pw"}),
              Answer("EDITCISCOCM", cmExists));
    // The listing shows two records, so the refused add and edit stored nothing, and it carries no
    // password.
    EXPECT_EQ(Command("LISTCISCOCMS"),
              Answer("LISTCISCOCMS",
                     "<COUNT>2</COUNT><CLIENT IPADDRESS=\"10.0.0.1\" PORT=\"8443\" "
                     "USERNAME=\"axl\"/><CLIENT IPADDRESS=\"10.0.0.2\" PORT=\"8443\" "
                     "USERNAME=\"axl\"/>"));

    EXPECT_EQ(Command("ADDCISCOPHONE", {"Lobby", "1001", "10.1.1.1", "", "", "50"}),
              Answer("ADDCISCOPHONE", kStatusOkBody.data()));
    // A phone with a taken name is refused though its extension and address are new.
    EXPECT_EQ(Command("ADDCISCOPHONE", {"Lobby", "1002", "10.1.1.2", "", "", "50"}),
              Answer("ADDCISCOPHONE", Status(-1572, "Phone with the same name already exists")));
    // A taken address is refused though the name is new; extension 1002 is still free because the
    // add above was refused.
    EXPECT_EQ(
        Command("ADDCISCOPHONE", {"Hall", "1002", "10.1.1.1", "", "", "50"}),
        Answer("ADDCISCOPHONE", Status(-1572, "Phone with the same IP address already exists")));
    EXPECT_EQ(Command("LISTCISCOPHONES"), Answer("LISTCISCOPHONES",
                                                 "<COUNT>1</COUNT><CLIENT NAME=\"Lobby\" "
                                                 "EXTENSION=\"1001\" IPADDRESS=\"10.1.1.1\"/>"));
    EXPECT_EQ(StopService(), 0);
}

TEST_F(E2eRecords, AnalogToDigitalExtensionsAreStoredAcrossARestart) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    // The zone is written straight into the database with quotes in its name, so both the zone
    // lookup and the listing's escaping are exercised.
    ExecSql("insert into zone(zoneid,zonename,enabled,sipcode) values (0,'Dock \"2\"',1,'')");
    EXPECT_EQ(Command("ADDADPAGINGEXTENSION", {"300", "FXS \"A\"", "Dock \"2\""}),
              Answer("ADDADPAGINGEXTENSION", kStatusOkBody.data()));
    // "Dock 2" without the quotes names no zone: the zone name must match exactly.
    EXPECT_EQ(Command("ADDADPAGINGEXTENSION", {"301", "FXS B", "Dock 2"}),
              Answer("ADDADPAGINGEXTENSION", Status(-1501, "Invalid zone name")));
    ASSERT_EQ(StopService(), 0);

    // A second start reads the extension back from storage, not from the first run's memory.
    ASSERT_NO_FATAL_FAILURE(StartService());
    EXPECT_EQ(Command("LISTADPAGINGEXTENSIONS"),
              Answer("LISTADPAGINGEXTENSIONS",
                     "<COUNT>1</COUNT><CLIENT EXTENSION=\"300\" DEVICE=\"FXS &quot;A&quot;\" "
                     "ZONENAME=\"Dock &quot;2&quot;\" ZONEID=\"0\"/>"));
    EXPECT_EQ(StopService(), 0);
}

TEST_F(E2eRecords, AuthenticationOptionsMoveTheServerAndAreSaved) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    // The authentication server listens on its default port once the service is up.
    ASSERT_TRUE(WaitForPortState(kAuthenticationPort, true, kWait));
    const unsigned short port = FreePort();
    // A free port equal to the default would make the move undetectable.
    ASSERT_NE(port, kAuthenticationPort);

    EXPECT_EQ(Command("AUTHSERVERSETOPTIONS", {"0", std::to_string(port)}),
              Answer("AUTHSERVERSETOPTIONS", kStatusOkBody.data()));
    // The old port must stop answering, the new one must start, and the new port must be saved in
    // the ini file.
    EXPECT_TRUE(WaitForPortState(kAuthenticationPort, false, kWait));
    EXPECT_TRUE(WaitForPortState(port, true, kWait));
    EXPECT_TRUE(WaitForLog("Starting authentication server on port: " + std::to_string(port)));
    EXPECT_EQ(ReadIni(Home() / "zentrana.ini").at("Main/AuthenticationPort"), std::to_string(port));

    EXPECT_EQ(Command("AUTHSERVERSETOPTIONS", {"1", "8104"}),
              Answer("AUTHSERVERSETOPTIONS", kStatusOkBody.data()));
    EXPECT_TRUE(WaitForPortState(port, false, kWait));
    // With first value 1 the moved port closes and the default one does not come back within
    // kAbsenceWait.
    EXPECT_FALSE(WaitForPortState(kAuthenticationPort, true, kAbsenceWait));
    EXPECT_EQ(StopService(), 0);
}

}  // namespace
}  // namespace zentrana::test
