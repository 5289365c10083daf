/*
 * Tests the ZONEMANAGER commands on a fresh database per test: adding, listing, fetching and
 * renaming zones with their name and SIP code checks, listing paging groups, and setting which
 * phones belong to a paging group. Replies are compared as exact body text. Refused or failed
 * commands are also checked to leave the stored rows as they were, and some tests check the log
 * lines the commands write. The last fixture registers both command processors with a router
 * behind a real server and console connection, and checks that the same replies come back wrapped
 * in protocol replies.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "service/appserver/notificationqueue.h"
#include "service/appserver/torvaneappserver.h"
#include "service/commands/commandrouter.h"
#include "service/protocol/envelope.h"
#include "tests/commands/zonecommandfixture.h"
#include "tests/support/membersrequest.h"

namespace zentrana::test {
namespace {

// The success body as a string, to compare with reply bodies.
const std::string kOk(kStatusOk);

using ZoneManagerCommands = ZoneCommandTest;

// Command names are case-sensitive. An unknown or lower-case name leaves an empty body rather than
// an error, while LISTZONES on an empty table still answers a zero count.
TEST_F(ZoneManagerCommands, CommandNamesMatchExactly) {
    EXPECT_EQ(Zones("NOSUCHCOMMAND", {}), "");
    EXPECT_EQ(Zones("listzones", {}), "");
    EXPECT_EQ(Zones("LISTZONES", {}), "<COUNT>0</COUNT>");
}

// Names are stored and fetched exactly as sent, quotes included, and are escaped only inside the
// XML listing. The listing runs by name here (ids 1, 0, 7), shows enabled as True or False and a
// NULL sipcode as empty. GETZONE of an unknown name answers an empty sipcode, not an error.
TEST_F(ZoneManagerCommands, ZonesAreAddedListedAndFetchedWithTheirNamesAsSent) {
    EXPECT_EQ(Zones("ADDZONE", {"North", "12"}), kOk);
    EXPECT_EQ(Zones("ADDZONE", {"Au \"Quote\"", ""}), kOk);
    // A row written past the commands, with id 7, disabled and a NULL sipcode.
    Execute("insert into zone(zoneid,zonename,enabled,sipcode) values (7,'Off',0,null)");
    EXPECT_EQ(
        Rows("select zoneid,zonename,enabled,sipcode from zone order by zoneid"),
        (Table{{"0", "North", "1", "12"}, {"1", "Au \"Quote\"", "1", ""}, {"7", "Off", "0", ""}}));
    EXPECT_EQ(Zones("LISTZONES", {}),
              "<COUNT>3</COUNT>"
              "<ZONE ZONEID=\"1\" ZONENAME=\"Au &quot;Quote&quot;\" ENABLED=\"True\" SIPCODE=\"\"/>"
              "<ZONE ZONEID=\"0\" ZONENAME=\"North\" ENABLED=\"True\" SIPCODE=\"12\"/>"
              "<ZONE ZONEID=\"7\" ZONENAME=\"Off\" ENABLED=\"False\" SIPCODE=\"\"/>");
    EXPECT_EQ(Zones("GETZONE", {"North"}), "<ZONE SIPCODE=\"12\"/>");
    EXPECT_EQ(Zones("GETZONE", {"Au \"Quote\""}), "<ZONE SIPCODE=\"\"/>");
    EXPECT_EQ(Zones("GETZONE", {"Nowhere"}), "<ZONE SIPCODE=\"\"/>");
    // The next zone continues after the imported identity.
    EXPECT_EQ(Zones("ADDZONE", {"South", ""}), kOk);
    // The highest identity so far is 7, so the new zone gets 8 rather than 2.
    EXPECT_EQ(Rows("select zoneid from zone where zonename='South'"), (Table{{"8"}}));

    // The log holds the name unescaped.
    const std::string log = LogText();
    EXPECT_NE(log.find("ZoneManagerFunctions: Adding zone: Au \"Quote\""), std::string::npos);
    EXPECT_NE(log.find("ZoneManagerFunctions: Listing Zones"), std::string::npos);
}

// Two zones, North with code 12 as id 0 and South with code 34 as id 1. The member stored holds
// the rows every refusal must leave in place.
class ZoneManagerWithZones : public ZoneCommandTest {
  protected:
    void SetUp() override {
        ZoneCommandTest::SetUp();
        ASSERT_EQ(Zones("ADDZONE", {"North", "12"}), kOk);
        ASSERT_EQ(Zones("ADDZONE", {"South", "34"}), kOk);
    }

    Table StoredZones() { return Rows("select zoneid,zonename,sipcode from zone order by zoneid"); }

    void AddNotificationEvent(const std::string& sipcode) {
        // The table is created only on first use, because ADDZONE without it is itself a tested
        // case.
        Execute("create table if not exists notification(sipcode varchar(10))");
        Execute("insert into notification(sipcode) values ('" + sipcode + "')");
    }

    const Table stored = {{"0", "North", "12"}, {"1", "South", "34"}};
};

// The name is checked before the code, so North with a free code still gets the name warning. A
// code held by another zone answers -1161 and one held by a notification event answers -1162. Only
// East, added with id 2, is stored.
TEST_F(ZoneManagerWithZones, AddZoneRefusesNamesAndSipCodesInUse) {
    // Without a notification table the check is skipped rather than failing the command.
    EXPECT_EQ(Zones("ADDZONE", {"East", "56"}), kOk);
    AddNotificationEvent("78");
    const struct {
        std::vector<std::string> values;
        std::string reply;
    } cases[] = {
        {{"North", ""}, StatusError(-1101, "WARNING: Zone already exists")},
        {{"North", "99"}, StatusError(-1101, "WARNING: Zone already exists")},
        {{"West", "12"}, StatusError(-1161, "ERROR", "SIP Code already used for another zone")},
        {{"West", "78"},
         StatusError(-1162, "ERROR", "SIP Code already used for a notification event")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Zones("ADDZONE", c.values), c.reply) << c.values[0] << c.values[1];
    }
    EXPECT_EQ(StoredZones(), (Table{stored[0], stored[1], {"2", "East", "56"}}));
    EXPECT_NE(LogText().find("ZoneManagerFunctions: Zone already exists"), std::string::npos);
}

// Values are old name, new name and SIP code. An existing new name answers -1103 and an unknown
// old name -1102. Both kinds of code clash answer -1162 here, where ADDZONE uses -1161 for a clash
// with another zone.
TEST_F(ZoneManagerWithZones, RenameZoneRefusalsChangeNothing) {
    AddNotificationEvent("78");
    const struct {
        std::vector<std::string> values;
        std::string reply;
    } cases[] = {
        {{"North", "South", ""}, StatusError(-1103, "WARNING: Zone already exists under new name")},
        {{"East", "West", ""}, StatusError(-1102, "WARNING: Zone not found")},
        {{"North", "Nord", "34"},
         StatusError(-1162, "ERROR", "SIP Code already used for another zone")},
        {{"North", "North", "78"},
         StatusError(-1162, "ERROR", "SIP Code already used for a notification event")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Zones("RENAMEZONE", c.values), c.reply) << c.values[0] << c.values[2];
    }
    EXPECT_EQ(StoredZones(), stored);
}

TEST_F(ZoneManagerWithZones, RenameZoneChangesNameAndSipCode) {
    // Keeping the name skips the new-name check; keeping its own code is no clash.
    EXPECT_EQ(Zones("RENAMEZONE", {"North", "North", "12"}), kOk);
    EXPECT_EQ(Zones("RENAMEZONE", {"North", "North", "99"}), kOk);
    // An empty code clears it, and the quoted non-ASCII name is stored as sent, so renaming back
    // by that stored name finds it.
    EXPECT_EQ(Zones("RENAMEZONE", {"South", "Süd \"S\"", ""}), kOk);
    EXPECT_EQ(StoredZones(), (Table{{"0", "North", "99"}, {"1", "Süd \"S\"", ""}}));
    EXPECT_EQ(Zones("RENAMEZONE", {"Süd \"S\"", "South", "34"}), kOk);
    EXPECT_EQ(StoredZones(), (Table{{"0", "North", "99"}, {"1", "South", "34"}}));
    EXPECT_NE(LogText().find("ZoneManagerFunctions: Renaming zone South to Süd \"S\""),
              std::string::npos);
}

// The trigger inserts West during the update itself, after the command's own check found the name
// free, so the database refuses the update. The reply is -1572 rather than success, and since
// StoredZones still equals stored afterwards, the trigger's row did not remain either.
TEST_F(ZoneManagerWithZones, ZoneChangesTheDatabaseRefusesAreNotAnsweredWithSuccess) {
    // Another console stores the new name after the command's own check.
    Execute(
        "CREATE TRIGGER racer BEFORE UPDATE ON zone WHEN NEW.zonename='West' BEGIN INSERT INTO "
        "zone(zoneid,zonename,enabled,sipcode) VALUES (90,'West',1,''); END");
    EXPECT_EQ(Zones("RENAMEZONE", {"North", "West", ""}),
              StatusError(-1572, "Zone with the same name already exists"));
    // With the identity table gone, ADDZONE cannot get an id and answers -2009.
    BreakInserts();
    EXPECT_EQ(Zones("ADDZONE", {"East", ""}),
              StatusError(-2009, "Database error saving changes. See logs."));
    EXPECT_EQ(StoredZones(), stored);
}

// Groups come from the ciscozone table, listed by name (Alpha before Beta) with their ids. A
// missing table is answered with -2009 rather than thrown.
TEST_F(ZoneManagerCommands, ListCiscoGroupsListsThePagingGroupsByName) {
    ASSERT_EQ(Device("ADDCISCOZONE", {"Beta", "239.1.1.1", "20480", "10.0.0.5", "4", "80"}), "");
    ASSERT_EQ(Device("ADDCISCOZONE", {"Alpha", "239.1.1.2", "20482", "10.0.0.5", "4", "80"}), "");
    EXPECT_EQ(Zones("LISTCISCOGROUPS", {}),
              "<COUNT>2</COUNT><ZONE ZONEID=\"1\" ZONENAME=\"Alpha\"/>"
              "<ZONE ZONEID=\"0\" ZONENAME=\"Beta\"/>");
    EXPECT_NE(LogText().find("ZoneManagerFunctions: Listing Cisco Groups"), std::string::npos);
    Execute("DROP TABLE ciscozone");
    EXPECT_EQ(Zones("LISTCISCOGROUPS", {}),
              StatusError(-2009, "Database error getting Cisco zones. See logs."));
}

// A paging group whose name holds a double quote, another group, and three phones.
class MembershipCommands : public ZoneCommandTest {
  protected:
    // kGroup gets group id 0 and Other id 1, and the phones Desk, Door and Hallway get ids 0, 1
    // and 2. Desk is put in Other, so the tests can show that changes to kGroup leave the other
    // group alone.
    void SetUp() override {
        ZoneCommandTest::SetUp();
        ASSERT_EQ(Device("ADDCISCOZONE", {kGroup, "239.1.1.1", "20480", "10.0.0.5", "4", "80"}),
                  "");
        ASSERT_EQ(Device("ADDCISCOZONE", {"Other", "239.1.1.2", "20482", "10.0.0.5", "4", "80"}),
                  "");
        AddPhone("Desk", "10.1.0.1");
        AddPhone("Door", "10.1.0.2");
        AddPhone("Hallway", "10.1.0.3");
        ASSERT_EQ(ZonesRequest(MembersRequest("Other", {"Desk"})), kOk);
    }

    Table Members() {
        return Rows("select ciscophoneid from ciscophonezone where ciscozoneid=0 order by 1");
    }
    Table OtherGroup() {
        return Rows("select ciscophoneid from ciscophonezone where ciscozoneid=1");
    }

    static constexpr const char* kGroup = "Lobby \"Main\"";
};

// Members are listed as active and every other phone as available, each sorted by name. Desk
// counts as available, because belonging to Other does not make it a member of kGroup.
TEST_F(MembershipCommands, ListAvailablePhonesShowsMembersThenTheOtherPhones) {
    EXPECT_EQ(Zones("LISTAVAILABLEPHONES", {kGroup}),
              "<ACTIVECOUNT>0</ACTIVECOUNT><AVAILABLECOUNT>3</AVAILABLECOUNT>"
              "<AVAILABLEDEVICE PLAYERNAME=\"Desk\"/><AVAILABLEDEVICE PLAYERNAME=\"Door\"/>"
              "<AVAILABLEDEVICE PLAYERNAME=\"Hallway\"/>");
    ASSERT_EQ(ZonesRequest(MembersRequest(kGroup, {"Hallway", "Door"})), kOk);
    EXPECT_EQ(Zones("LISTAVAILABLEPHONES", {kGroup}),
              "<ACTIVECOUNT>2</ACTIVECOUNT><ACTIVEDEVICE PLAYERNAME=\"Door\"/>"
              "<ACTIVEDEVICE PLAYERNAME=\"Hallway\"/><AVAILABLECOUNT>1</AVAILABLECOUNT>"
              "<AVAILABLEDEVICE PLAYERNAME=\"Desk\"/>");
}

TEST_F(MembershipCommands, UpdateMakesTheMembersExactlyTheNamedPhones) {
    // A name twice and a name of no phone add nothing of their own.
    EXPECT_EQ(ZonesRequest(MembersRequest(kGroup, {"Door", "Desk", "Ghost", "Desk"})), kOk);
    // Record 0 is Desk in Other from SetUp. Door (record 1) and then Desk (record 2) follow in the
    // order sent, while the repeated Desk and Ghost add no row.
    EXPECT_EQ(Rows("select RecordID,ciscophonezoneid,ciscozoneid,ciscophoneid from "
                   "ciscophonezone order by RecordID"),
              (Table{{"0", "0", "1", "0"}, {"1", "1", "0", "1"}, {"2", "2", "0", "0"}}));

    // Unchanged: nothing is deleted or inserted.
    EXPECT_EQ(ZonesRequest(MembersRequest(kGroup, {"Desk", "Door"})), kOk);
    // The same set in another order keeps records 0 to 2, so only differences are written.
    EXPECT_EQ(Rows("select RecordID from ciscophonezone order by RecordID"),
              (Table{{"0"}, {"1"}, {"2"}}));

    EXPECT_EQ(ZonesRequest(MembersRequest(kGroup, {"Hallway", "Door"})), kOk);
    EXPECT_EQ(Members(), (Table{{"1"}, {"2"}}));
    // Swapping Desk for Hallway deletes Desk's row and inserts Hallway as record 3, while Door
    // keeps its record.
    EXPECT_EQ(Rows("select RecordID from ciscophonezone where ciscophoneid=2"), (Table{{"3"}}));

    // A count of "none" with no names empties the group, and Desk's row in Other stays.
    EXPECT_EQ(ZonesRequest(MembersRequest(kGroup, "none", {})), kOk);
    EXPECT_EQ(Members(), Table{});
    EXPECT_EQ(OtherGroup(), (Table{{"0"}}));
    EXPECT_NE(LogText().find("ZoneManagerFunctions: Updating zone devices: Lobby \"Main\""),
              std::string::npos);
}

// The group name is matched exactly, so the form with doubled quotes does not find kGroup. Both
// commands answer -1107 with the name as sent, and the existing member is untouched.
TEST_F(MembershipCommands, AnUnknownGroupIsReportedWithItsName) {
    ASSERT_EQ(ZonesRequest(MembersRequest(kGroup, {"Door"})), kOk);
    for (const std::string name : {"Nowhere", "Lobby \"\"Main\"\""}) {
        const std::string notFound = StatusError(-1107, "WARNING: Zone " + name + " not found");
        EXPECT_EQ(Zones("LISTAVAILABLEPHONES", {name}), notFound);
        EXPECT_EQ(ZonesRequest(MembersRequest(name, {})), notFound);
    }
    EXPECT_EQ(Members(), (Table{{"1"}}));
    EXPECT_NE(LogText().find("ZoneManagerFunctions: Error converting zone ID"), std::string::npos);
}

// The count promises three names but one follows. RequestError escapes the command, and the
// members are as before, so nothing was written in part.
TEST_F(MembershipCommands, ACountBeyondTheNamesSentEndsTheCommandWithoutChanges) {
    ASSERT_EQ(ZonesRequest(MembersRequest(kGroup, {"Door"})), kOk);
    EXPECT_THROW(ZonesRequest(MembersRequest(kGroup, "3", {"Desk"})), RequestError);
    EXPECT_EQ(Members(), (Table{{"1"}}));
}

// The update answers -2009 and leaves no member behind.
TEST_F(MembershipCommands, AMembershipTheDatabaseCannotStoreIsADatabaseError) {
    BreakInserts();
    EXPECT_EQ(ZonesRequest(MembersRequest(kGroup, {"Door"})),
              StatusError(-2009, "Database error saving changes. See logs."));
    EXPECT_EQ(Members(), Table{});
}

// The two command objects behind a real console connection.
class ZoneCommandsOverTheProtocol : public ZoneCommandTest {
  protected:
    // Both processors are registered under their object names, and the console connects to
    // whatever port the server reports from Port().
    void SetUp() override {
        ZoneCommandTest::SetUp();
        router_.Register("DEVICEMANAGER",
                         [this](const QxRequest& request, std::string& body, TThreadDB& db) {
                             devices_.ProcessDeviceManagerCommand(request, body, db);
                         });
        router_.Register("ZONEMANAGER", ProcessZoneManagerCommand);
        queue_.Open();
        server_ = std::make_unique<TTorvaneAppServer>(router_, queue_);
        server_->InitServer(std::make_unique<ConsoleListener>(0));
        console_.Connect("127.0.0.1", server_->Port(), std::chrono::milliseconds(2000));
    }

    // The console is closed before the server is destroyed, and both go before the base class
    // tears down the database and log they use.
    void TearDown() override {
        console_.Close();
        server_.reset();
        ZoneCommandTest::TearDown();
    }

    // A request with no answer within two seconds becomes an empty string, which then fails its
    // comparison.
    std::string Ask(const std::string& request) {
        return console_.Request(request, std::chrono::milliseconds(2000)).value_or("");
    }

  private:
    // A separate device processor over the fixture's store and parts, held here so that the
    // router's lambda can reach it through this.
    TDeviceManagerFunctions devices_{Store(), Parts()};
    CommandRouter router_;
    NotificationQueue queue_;
    std::unique_ptr<TTorvaneAppServer> server_;
    ConsoleClient console_;
};

// Each reply comes back wrapped by BuildReply with the object and command of its request. The
// group name travels raw and comes back escaped only inside the XML listing.
TEST_F(ZoneCommandsOverTheProtocol, AGroupIsCreatedFilledAndListed) {
    const std::string group = "Café \"1\"";
    AddPhone("Desk", "10.1.0.2");
    EXPECT_EQ(Ask(BuildRequest("DEVICEMANAGER", "ADDCISCOZONE",
                               {group, "239.1.1.1", "20480", "10.0.0.5", "4", "80"})),
              BuildReply("DEVICEMANAGER", "ADDCISCOZONE", kStatusOk));
    EXPECT_EQ(Ask(MembersRequest(group, {"Desk"})),
              BuildReply("ZONEMANAGER", "UPDATEAVAILABLEPHONES", kStatusOk));
    EXPECT_EQ(Ask(BuildRequest("ZONEMANAGER", "LISTCISCOGROUPS", {})),
              BuildReply("ZONEMANAGER", "LISTCISCOGROUPS",
                         "<COUNT>1</COUNT><ZONE ZONEID=\"0\" ZONENAME=\"Café &quot;1&quot;\"/>"));
    EXPECT_EQ(Ask(BuildRequest("ZONEMANAGER", "LISTAVAILABLEPHONES", {group})),
              BuildReply("ZONEMANAGER", "LISTAVAILABLEPHONES",
                         "<ACTIVECOUNT>1</ACTIVECOUNT><ACTIVEDEVICE PLAYERNAME=\"Desk\"/>"
                         "<AVAILABLECOUNT>0</AVAILABLECOUNT>"));
    EXPECT_EQ(Ask(BuildRequest("ZONEMANAGER", "ADDZONE", {group, ""})),
              BuildReply("ZONEMANAGER", "ADDZONE", kStatusOk));
}

}  // namespace
}  // namespace zentrana::test
