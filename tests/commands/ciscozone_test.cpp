/*
 * Exercises the DEVICEMANAGER commands that add, edit, remove, list and get Cisco zones (multicast
 * groups), by sending each command through the fixture's Device helper and then reading the
 * ciscozone table back. The WithLobby fixture stores one group named Lobby before every test, and
 * Groups reads all seven columns in identity order so a test can compare them with lobby. An empty
 * reply body means success for add, edit and remove. Most refusals are also checked to leave the
 * table exactly as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/protocol/envelope.h"
#include "tests/commands/zonecommandfixture.h"

namespace zentrana::test {
namespace {

// The reply expected whenever a name is already taken, whether the command's own check or the
// database refuses it.
const std::string kDuplicate = StatusError(-1572, "Zone with the same name already exists");

using CiscoZoneCommands = ZoneCommandTest;

class CiscoZoneCommandsWithLobby : public ZoneCommandTest {
  protected:
    void SetUp() override {
        ZoneCommandTest::SetUp();
        // Parameters go in order: name, address, port, interface, TTL, volume. ASSERT stops the
        // test if the seed fails. Lobby gets identity 0.
        ASSERT_EQ(Device("ADDCISCOZONE", {"Lobby", "239.1.1.1", "20480", "10.0.0.5", "4", "80"}),
                  "");
    }

    Table Groups() {
        return Rows(
            "select ciscozoneid,zonename,multicastaddress,multicastport,interface,ttl,volume "
            "from ciscozone order by ciscozoneid");
    }

    // Every column is compared as text, so the numbers here are strings.
    const Table lobby = {{"0", "Lobby", "239.1.1.1", "20480", "10.0.0.5", "4", "80"}};
};

// The attribute values are shifted one name along, yet the stored row equals the one from
// positional parameters. For example, VOLUME="Lobby" becomes the zone name.
TEST_F(CiscoZoneCommands, AddReadsItsParametersByPosition) {
    // The attribute names say otherwise; only their order counts.
    const std::string request =
        "<QXAPPCLIENT><QXOBJECT NAME=\"DEVICEMANAGER\"/><QXCOMMAND NAME=\"ADDCISCOZONE\"/>"
        "<PARAMETERS VOLUME=\"Lobby\" TTL=\"239.1.1.1\" INTERFACE=\"20480\" MULTICASTPORT="
        "\"10.0.0.5\" MULTICASTADDRESS=\"4\" NAME=\"80\"/></QXAPPCLIENT>";
    TDeviceManagerFunctions devices(Store(), Parts());
    std::string body;
    // The handler is called directly with the fixture's settings and parts. The body starts empty
    // and must stay empty on success.
    devices.ProcessDeviceManagerCommand(QxRequest(request), body, Db());
    EXPECT_EQ(body, "");
    EXPECT_EQ(Rows("select ciscozoneid,zonename,multicastaddress,multicastport,interface,ttl,"
                   "volume from ciscozone"),
              (Table{{"0", "Lobby", "239.1.1.1", "20480", "10.0.0.5", "4", "80"}}));
}

// Most cases carry several bad numbers, and the message shows which field is checked first. ADD
// checks TTL, then port, then volume. EDIT checks volume, then TTL, then port. An embedded space
// ("8 0") and an empty string both count as not an integer.
TEST_F(CiscoZoneCommandsWithLobby, NumbersThatAreNoIntegersAreRefusedInTheCommandsOrder) {
    const struct {
        std::string command;
        std::vector<std::string> values;
        std::string message;
    } cases[] = {
        {"ADDCISCOZONE",
         {"Hall", "239.1.1.2", "port", "10.0.0.5", "ttl", "80"},
         "Invalid TTL Value"},
        {"ADDCISCOZONE",
         {"Hall", "239.1.1.2", "port", "10.0.0.5", "4", "loud"},
         "Invalid port value"},
        {"ADDCISCOZONE",
         {"Hall", "239.1.1.2", "20480", "10.0.0.5", "4", "8 0"},
         "Invalid volume level"},
        {"EDITCISCOZONE",
         {"Lobby", "Hall", "239.1.1.2", "port", "10.0.0.5", "ttl", "loud"},
         "Invalid volume level"},
        {"EDITCISCOZONE",
         {"Lobby", "Hall", "239.1.1.2", "port", "10.0.0.5", "ttl", "50"},
         "Invalid TTL Value"},
        {"EDITCISCOZONE",
         {"Lobby", "Hall", "239.1.1.2", "", "10.0.0.5", "4", "50"},
         "Invalid port value"},
    };
    for (const auto& c : cases) {
        // Every refusal leaves the table holding Lobby alone.
        EXPECT_EQ(Device(c.command, c.values), StatusError(-1572, c.message)) << c.command;
        EXPECT_EQ(Groups(), lobby) << c.command;
    }
}

// The first add reuses Lobby and is refused. Hall is then stored as identity 1. Renaming Hall to
// Lobby is refused too, and Hall keeps its old address and port.
TEST_F(CiscoZoneCommandsWithLobby, ADuplicateNameIsRefused) {
    EXPECT_EQ(Device("ADDCISCOZONE", {"Lobby", "239.1.1.2", "20482", "10.0.0.6", "8", "90"}),
              kDuplicate);
    ASSERT_EQ(Device("ADDCISCOZONE", {"Hall", "239.1.1.2", "20482", "10.0.0.6", "8", "90"}), "");
    EXPECT_EQ(Device("EDITCISCOZONE", {"Hall", "Lobby", "239.1.1.3", "1", "10.0.0.6", "8", "90"}),
              kDuplicate);
    EXPECT_EQ(Groups(),
              (Table{lobby[0], {"1", "Hall", "239.1.1.2", "20482", "10.0.0.6", "8", "90"}}));
}

// The trigger stores a Hall row just before the command's own write, after its duplicate check has
// passed, so the write itself fails.
TEST_F(CiscoZoneCommandsWithLobby, ANameTheDatabaseRefusesIsNotAnsweredWithSuccess) {
    // Another console stores the name after the command's own duplicate check.
    const struct {
        std::string event;
        std::string command;
        std::vector<std::string> values;
    } cases[] = {
        {"INSERT", "ADDCISCOZONE", {"Hall", "239.1.1.2", "20482", "10.0.0.6", "8", "90"}},
        {"UPDATE", "EDITCISCOZONE", {"Lobby", "Hall", "239.1.1.2", "20482", "10.0.0.6", "8", "90"}},
    };
    for (const auto& c : cases) {
        // WHEN limits the trigger to rows named Hall. Both the new ADD row and the EDIT that
        // renames Lobby fire it.
        Execute("CREATE TRIGGER racer BEFORE " + c.event +
                " ON ciscozone WHEN NEW.zonename='Hall' BEGIN INSERT INTO ciscozone(ciscozoneid,"
                "zonename,multicastaddress,multicastport,interface,ttl,volume) VALUES "
                "(90,'Hall','239.9.9.9',1,'10.0.0.9',1,1); END");
        EXPECT_EQ(Device(c.command, c.values), kDuplicate) << c.command;
        // The table ends as before, so the trigger's row with identity 90 is not left behind
        // either.
        EXPECT_EQ(Groups(), lobby) << c.command;
        // The trigger is dropped so the next case starts without it.
        Execute("DROP TRIGGER racer");
    }
}

TEST_F(CiscoZoneCommandsWithLobby, AnInsertTheDatabaseCannotStoreIsADatabaseError) {
    BreakInserts();
    // A failed insert gives a -2009 reply, not the duplicate reply, and stores nothing.
    EXPECT_EQ(Device("ADDCISCOZONE", {"Hall", "239.1.1.2", "20482", "10.0.0.6", "8", "90"}),
              StatusError(-2009, "Database error saving changes. See logs."));
    EXPECT_EQ(Groups(), lobby);
}

// Hall takes 1. After Hall is removed, Yard takes 2, not 1, so identities come from a counter
// rather than from the rows still stored.
TEST_F(CiscoZoneCommandsWithLobby, IdentitiesCountFromZeroAndAreNeverReused) {
    ASSERT_EQ(Device("ADDCISCOZONE", {"Hall", "239.1.1.2", "20482", "10.0.0.6", "8", "90"}), "");
    ASSERT_EQ(Device("REMOVECISCOZONE", {"Hall"}), "");
    ASSERT_EQ(Device("ADDCISCOZONE", {"Yard", "239.1.1.3", "20484", "10.0.0.6", "8", "90"}), "");
    EXPECT_EQ(Rows("select ciscozoneid,zonename from ciscozone order by ciscozoneid"),
              (Table{{"0", "Lobby"}, {"2", "Yard"}}));
}

TEST_F(CiscoZoneCommandsWithLobby, EditChangesTheGroupFoundByItsOldName) {
    // Keeping the old name is not a duplicate: only the port changes and the identity stays 0.
    EXPECT_EQ(
        Device("EDITCISCOZONE", {"Lobby", "Lobby", "239.1.1.1", "30000", "10.0.0.5", "4", "80"}),
        "");
    EXPECT_EQ(Groups(), (Table{{"0", "Lobby", "239.1.1.1", "30000", "10.0.0.5", "4", "80"}}));
    // A rename keeps identity 0, and a volume of 0 is accepted.
    EXPECT_EQ(
        Device("EDITCISCOZONE", {"Lobby", "Hall", "239.2.2.2", "20482", "10.0.0.6", "8", "0"}), "");
    EXPECT_EQ(Groups(), (Table{{"0", "Hall", "239.2.2.2", "20482", "10.0.0.6", "8", "0"}}));
    // A group that is not stored: nothing changes.
    EXPECT_EQ(Device("EDITCISCOZONE", {"Lobby", "Yard", "239.3.3.3", "1", "10.0.0.7", "1", "1"}),
              "");
    EXPECT_EQ(Groups(), (Table{{"0", "Hall", "239.2.2.2", "20482", "10.0.0.6", "8", "0"}}));
}

// Memberships are set through the ZONEMANAGER object. Lobby gets Desk and Door, and Hall gets only
// Door.
TEST_F(CiscoZoneCommandsWithLobby, RemoveTakesTheGroupWithItsMembershipsAndKeepsThePhones) {
    ASSERT_EQ(Device("ADDCISCOZONE", {"Hall", "239.1.1.2", "20482", "10.0.0.6", "8", "90"}), "");
    AddPhone("Desk", "10.1.0.1");
    AddPhone("Door", "10.1.0.2");
    const std::string update =
        "<QXAPPCLIENT><QXOBJECT NAME=\"ZONEMANAGER\"/><QXCOMMAND "
        "NAME=\"UPDATEAVAILABLEPHONES\"/><PARAMETERS ZONENAME=\"";
    ASSERT_EQ(ZonesRequest(update + "Lobby\"/><PLAYERS COUNT=\"2\"/><PLAYER Name=\"Desk\"/>"
                                    "<PLAYER Name=\"Door\"/></QXAPPCLIENT>"),
              std::string(kStatusOk));
    ASSERT_EQ(ZonesRequest(update + "Hall\"/><PLAYERS COUNT=\"1\"/><PLAYER Name=\"Door\"/>"
                                    "</QXAPPCLIENT>"),
              std::string(kStatusOk));

    EXPECT_EQ(Device("REMOVECISCOZONE", {"Lobby"}), "");
    EXPECT_EQ(Rows("select zonename from ciscozone"), (Table{{"Hall"}}));
    // Only Hall's membership is left: Hall is identity 1, and Door, its only member, is phone 1.
    EXPECT_EQ(Rows("select ciscozoneid,ciscophoneid from ciscophonezone"), (Table{{"1", "1"}}));
    EXPECT_EQ(Rows("select phonename from ciscophone order by phonename"),
              (Table{{"Desk"}, {"Door"}}));

    // Removing a name that is no longer stored still answers with an empty body and changes
    // nothing.
    EXPECT_EQ(Device("REMOVECISCOZONE", {"Lobby"}), "");
    EXPECT_EQ(Rows("select count(*) from ciscozone"), (Table{{"1"}}));
}

TEST_F(CiscoZoneCommands, ListAndGetShowTheStoredGroups) {
    EXPECT_EQ(Device("LISTCISCOZONES", {}), "<COUNT>0</COUNT>");
    ASSERT_EQ(Device("ADDCISCOZONE", {"Zeta", "239.1.1.1", "20480", "10.0.0.5", "4", "80"}), "");
    ASSERT_EQ(
        Device("ADDCISCOZONE", {"Alpha \"A\" & <B>", "239.1.1.2", "20482", "10.0.0.6", "8", "90"}),
        "");
    // The list is ordered by name, not by insertion. In the zone name, quotes, & and < are
    // escaped, while > is left as it is.
    EXPECT_EQ(Device("LISTCISCOZONES", {}),
              "<COUNT>2</COUNT>"
              "<CLIENT ZONENAME=\"Alpha &quot;A&quot; &amp; &lt;B>\" "
              "MULTICASTADDRESS=\"239.1.1.2\" MULTICASTPORT=\"20482\"/>"
              "<CLIENT ZONENAME=\"Zeta\" MULTICASTADDRESS=\"239.1.1.1\" MULTICASTPORT=\"20480\"/>");
    // GET finds the group by its exact unescaped name and leaves the name out of its reply.
    EXPECT_EQ(Device("GETCISCOZONE", {"Alpha \"A\" & <B>"}),
              "<CLIENT MULTICASTADDRESS=\"239.1.1.2\" MULTICASTPORT=\"20482\" "
              "INTERFACE=\"10.0.0.6\" TTL=\"8\" VOLUME=\"90\"/>");
    // An unknown name gives an empty body, not an error.
    EXPECT_EQ(Device("GETCISCOZONE", {"Nowhere"}), "");
}

TEST_F(CiscoZoneCommands, ListAndGetReportADatabaseThatCannotBeRead) {
    // With the table gone, each command reports -2009. List and get use their own messages, and
    // remove uses the save message.
    Execute("DROP TABLE ciscozone");
    EXPECT_EQ(Device("LISTCISCOZONES", {}),
              StatusError(-2009, "Database error getting Cisco zones. See logs."));
    EXPECT_EQ(Device("GETCISCOZONE", {"Lobby"}),
              StatusError(-2009, "Database error getting Cisco zone. See logs."));
    EXPECT_EQ(Device("REMOVECISCOZONE", {"Lobby"}),
              StatusError(-2009, "Database error saving changes. See logs."));
}

}  // namespace
}  // namespace zentrana::test
