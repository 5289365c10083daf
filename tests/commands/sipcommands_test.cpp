// Local and allowed SIP extensions and the SIP options: the tables change first, the extension
// manager hears only of what was stored, and the lists come from the manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/host/inifile.h"
#include "tests/commands/devicemanagerfixture.h"

namespace zentrana::test {
namespace {

const std::string kExists = Status(-1561, "SIP extension already exists");
const std::string kZoneNotFound = Status(-1204, "WARNING: Zone not found");
const std::string kInvalidPort = Status(-1562, "Invalid port");
const std::string kInvalidLocalPort = Status(-1563, "Invalid local port");
// The delay and packet texts are bare messages; each case wraps them in Status with its own code.
// The same delay text serves both the pre delay and the post delay.
const std::string kInvalidDelay = "Warning: Invalid delay value.  Must be a number from 0 to 10000";
const std::string kInvalidPacketSize =
    "Warning: Invalid packet size.  Must be a number from 20 to 100";

// The columns follow the order AddValues sends them in, except that the group is stored as its
// zone id and the flags as 0 or 1.
const char* const kLocalColumns =
    "select sipextension,sippassword,usedefaultserver,sipserverip,sipserverport,siplocalport,"
    "zoneid,playconnectsoundfile,connectsoundfile from localsip order by sipextension";

// The parameters of ADDLOCALSIPEXTENSION in their order.
std::vector<std::string> AddValues(const std::string& extension, const std::string& localport,
                                   const std::string& zonename) {
    // Index 2 is the default server flag, 4 the server port, 5 the local port, 6 the group name
    // and 8 the sound file. Refusal cases replace single entries by these indexes.
    return {extension, "pw", "False", "10.0.0.5", "5060", localport, zonename, "True", "ring.wav"};
}

// The parameters of EDITLOCALSIPEXTENSION in their order.
std::vector<std::string> EditValues(const std::string& oldextension,
                                    const std::string& newextension, const std::string& localport,
                                    const std::string& zonename) {
    // Index 0 is the old extension, 1 the new one, 3 the default server flag, 4 an empty server
    // address, 5 the server port, 6 the local port and 7 the group name. The play flag at 8 is
    // False, so the sound file at 9 is dropped.
    return {oldextension, newextension, "pw2",    "True",  "",
            "5070",       localport,    zonename, "False", "ignored.wav"};
}

TSIPExtensionExt Entry(const std::string& extension, const std::string& status, bool enabled,
                       int zoneid = -1) {
    // Builds a manager list entry with a fixed password, server and ports. The default zoneid of
    // -1 matches what an extension added with an empty group name is stored with.
    TSIPExtensionExt entry;
    entry.extension = extension;
    entry.password = "pw";
    entry.status = status;
    entry.sipserverip = "10.0.0.5";
    entry.sipserverport = 5060;
    entry.siplocalport = 5090;
    entry.zoneid = zoneid;
    entry.enabled = enabled;
    entry.playconnectsoundfile = true;
    entry.connectsoundfile = "ring.wav";
    return entry;
}

class SipCommandTest : public DeviceManagerTest {
  protected:
    // A paging group; the first one created has the identity 0.
    void AddGroup(const std::string& name) {
        // The group command replies with an empty body on success. In the fresh database the first
        // group gets id 0, which the tests expect as the stored zoneid.
        ASSERT_EQ(Ask("ADDCISCOZONE", {name, "239.1.1.1", "20480", "10.0.0.5", "4", "50"}), "");
    }

    Table LocalRows() { return Rows(kLocalColumns); }
    Table AllowedRows() { return Rows("select sipextension from allowedextensions order by 1"); }
};

TEST_F(SipCommandTest, AddStoresTheExtensionAndThenTellsTheManager) {
    AddGroup("Lobby");
    EXPECT_EQ(Ask("ADDLOCALSIPEXTENSION", AddValues("7001", "5090", "Lobby")), kOk);
    EXPECT_EQ(Ask("ADDLOCALSIPEXTENSION", AddValues("7002", "5091", "")), kOk);

    // Lobby is stored as zone 0 and the empty group name as -1. The False and True flags become 0
    // and 1.
    EXPECT_EQ(LocalRows(),
              (Table{{"7001", "pw", "0", "10.0.0.5", "5060", "5090", "0", "1", "ring.wav"},
                     {"7002", "pw", "0", "10.0.0.5", "5060", "5091", "-1", "1", "ring.wav"}}));
    // The manager gets the same values as typed fields, including the resolved zone id rather than
    // the group name.
    const auto calls = Sip().Recorded();
    ASSERT_EQ(calls.added.size(), 2u);
    const TSIPAddExtension& first = calls.added[0];
    EXPECT_EQ(first.extension, "7001");
    EXPECT_EQ(first.password, "pw");
    EXPECT_FALSE(first.usedefault);
    EXPECT_EQ(first.sipserverip, "10.0.0.5");
    EXPECT_EQ(first.sipserverport, 5060);
    EXPECT_EQ(first.siplocalport, 5090);
    EXPECT_EQ(first.zoneid, 0);
    EXPECT_TRUE(first.playconnectsoundfile);
    EXPECT_EQ(first.connectsoundfile, "ring.wav");
    EXPECT_EQ(calls.added[1].zoneid, -1);
    EXPECT_NE(LogText().find("DeviceManagerFunctions: Adding Local SIP Extension: 7001"),
              std::string::npos);
}

struct RefusalCase {
    const char* name;
    const char* command;
    std::vector<std::string> values;
    std::string reply;
};

// Each refused change leaves the table as it was and the manager untold.
TEST_F(SipCommandTest, RefusedLocalChangesChangeNothing) {
    AddGroup("Lobby");
    ASSERT_EQ(Ask("ADDLOCALSIPEXTENSION", AddValues("7001", "5090", "Lobby")), kOk);
    ASSERT_EQ(Ask("ADDLOCALSIPEXTENSION", AddValues("7002", "5091", "")), kOk);
    // A snapshot of the rows and of the number of told additions, compared after every case.
    const Table before = LocalRows();
    const int told = static_cast<int>(Sip().Recorded().added.size());

    // Copies a parameter list with one entry replaced, so each case is built from the fresh or the
    // edit list.
    auto with = [](std::vector<std::string> values, std::size_t k, std::string value) {
        values[k] = std::move(value);
        return values;
    };
    const auto fresh = AddValues("7003", "5092", "Lobby");
    const auto edit = EditValues("7002", "7002", "5091", "");
    // Add checks the group before the ports and edit checks the ports first, so a case with both
    // faults gets a different reply for each. A server port of 65536 and local ports of 0 and
    // 70000 are refused. Local extensions may be 100 characters long, and sound files 250.
    const RefusalCase cases[] = {
        {"unknown group", "ADDLOCALSIPEXTENSION", with(fresh, 6, "Nowhere"), kZoneNotFound},
        // The group is looked up before the ports are read.
        {"unknown group and bad port", "ADDLOCALSIPEXTENSION",
         with(with(fresh, 6, "Nowhere"), 4, "x"), kZoneNotFound},
        {"server port no number", "ADDLOCALSIPEXTENSION", with(fresh, 4, "50x0"), kInvalidPort},
        {"server port too high", "ADDLOCALSIPEXTENSION", with(fresh, 4, "65536"), kInvalidPort},
        {"local port empty", "ADDLOCALSIPEXTENSION", with(fresh, 5, ""), kInvalidLocalPort},
        {"local port zero", "ADDLOCALSIPEXTENSION", with(fresh, 5, "0"), kInvalidLocalPort},
        {"known extension", "ADDLOCALSIPEXTENSION", with(fresh, 0, "7001"), kExists},
        {"extension too long", "ADDLOCALSIPEXTENSION", with(fresh, 0, std::string(101, '7')),
         Status(-1561, "Value too long for sipextension (at most 100 characters)")},
        {"sound file too long", "ADDLOCALSIPEXTENSION", with(fresh, 8, std::string(251, 'w')),
         Status(-1561, "Value too long for connectsoundfile (at most 250 characters)")},
        // The ports are read before the group is looked up.
        {"edit: bad port and unknown group", "EDITLOCALSIPEXTENSION",
         with(with(edit, 7, "Nowhere"), 5, "x"), kInvalidPort},
        {"edit: unknown group", "EDITLOCALSIPEXTENSION", with(edit, 7, "Nowhere"), kZoneNotFound},
        {"edit: local port too high", "EDITLOCALSIPEXTENSION", with(edit, 6, "70000"),
         kInvalidLocalPort},
        {"edit: to a known extension", "EDITLOCALSIPEXTENSION", with(edit, 1, "7001"), kExists},
        // The unique local port refuses what the checks before it let through.
        {"local port of another extension", "ADDLOCALSIPEXTENSION", with(fresh, 5, "5090"),
         kSaveError},
        {"edit: local port of another extension", "EDITLOCALSIPEXTENSION", with(edit, 6, "5090"),
         kSaveError},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ask(c.command, c.values), c.reply) << c.name;
        EXPECT_EQ(LocalRows(), before) << c.name;
        const auto calls = Sip().Recorded();
        EXPECT_EQ(static_cast<int>(calls.added.size()), told) << c.name;
        // No case may reach the manager, so no edit is ever recorded in this test.
        EXPECT_TRUE(calls.edited.empty()) << c.name;
    }
}

TEST_F(SipCommandTest, AddWithoutParametersAsksForTheGroup) {
    // With no parameters at all, the command first asks for the group name, using -1563, the same
    // code as the invalid local port reply.
    EXPECT_EQ(AskText("<QXAPPCLIENT><QXOBJECT NAME=\"DEVICEMANAGER\"></QXOBJECT>"
                      "<QXCOMMAND NAME=\"ADDLOCALSIPEXTENSION\"></QXCOMMAND></QXAPPCLIENT>"),
              Status(-1563, "Zone name parameter not provided"));
}

TEST_F(SipCommandTest, DefaultServerFlagThatIsNoBooleanEndsTheCommandWithoutAChange) {
    auto values = AddValues("7001", "5090", "");
    values[2] = "maybe";
    // A default server flag that is not a boolean word throws out of the command instead of
    // answering a status. This happens before any row is stored or the manager is told.
    EXPECT_THROW(Ask("ADDLOCALSIPEXTENSION", values), RequestError);
    EXPECT_TRUE(LocalRows().empty());
    EXPECT_TRUE(Sip().Recorded().None());
}

TEST_F(SipCommandTest, EditRewritesTheExtensionAndDropsTheSoundFileWhenNotPlayed) {
    AddGroup("Lobby");
    ASSERT_EQ(Ask("ADDLOCALSIPEXTENSION", AddValues("7001", "5090", "")), kOk);

    // The edit renames 7001 to 7101, moves it to Lobby and turns the connect sound off. The stored
    // file name becomes empty, and the manager also gets an empty name.
    EXPECT_EQ(Ask("EDITLOCALSIPEXTENSION", EditValues("7001", "7101", "5095", "Lobby")), kOk);

    EXPECT_EQ(LocalRows(), (Table{{"7101", "pw2", "1", "", "5070", "5095", "0", "0", ""}}));
    const auto calls = Sip().Recorded();
    ASSERT_EQ(calls.edited.size(), 1u);
    const TSIPEditExtension& edit = calls.edited[0];
    EXPECT_EQ(edit.oldextension, "7001");
    EXPECT_EQ(edit.newextension, "7101");
    EXPECT_EQ(edit.password, "pw2");
    EXPECT_TRUE(edit.usedefault);
    EXPECT_EQ(edit.sipserverport, 5070);
    EXPECT_EQ(edit.siplocalport, 5095);
    EXPECT_EQ(edit.zoneid, 0);
    EXPECT_FALSE(edit.playconnectsoundfile);
    EXPECT_EQ(edit.connectsoundfile, "");
    EXPECT_NE(LogText().find("DeviceManagerFunctions: Updating Local SIP Extension: 7101"),
              std::string::npos);
}

TEST_F(SipCommandTest, EditKeepsTheSoundFileWhenPlayedAndTellsNothingForAnUnknownExtension) {
    ASSERT_EQ(Ask("ADDLOCALSIPEXTENSION", AddValues("7001", "5090", "")), kOk);
    auto played = EditValues("7001", "7001", "5090", "");
    // A play flag of true, even in lowercase, keeps the given sound file.
    played[8] = "true";
    EXPECT_EQ(Ask("EDITLOCALSIPEXTENSION", played), kOk);
    EXPECT_EQ(LocalRows()[0][8], "ignored.wav");

    // Editing an extension that does not exist still answers OK, adds no row and leaves the
    // manager untold. The single recorded edit is the one above.
    EXPECT_EQ(Ask("EDITLOCALSIPEXTENSION", EditValues("7999", "7998", "5099", "")), kOk);
    EXPECT_EQ(LocalRows().size(), 1u);
    EXPECT_EQ(Sip().Recorded().edited.size(), 1u);
}

TEST_F(SipCommandTest, DeleteRemovesTheRowsAndTellsTheManager) {
    ASSERT_EQ(Ask("ADDLOCALSIPEXTENSION", AddValues("7001", "5090", "")), kOk);
    ASSERT_EQ(Ask("ADDALLOWEDSIPEXTENSION", {"8001"}), kOk);

    EXPECT_EQ(Ask("DELETELOCALSIPEXTENSION", {"7001"}), kOk);
    EXPECT_EQ(Ask("DELETEALLOWEDSIPEXTENSION", {"8001"}), kOk);

    EXPECT_TRUE(LocalRows().empty());
    EXPECT_TRUE(AllowedRows().empty());
    const auto calls = Sip().Recorded();
    EXPECT_EQ(calls.deleted, (std::vector<std::string>{"7001"}));
    EXPECT_EQ(calls.allowedDeleted, (std::vector<std::string>{"8001"}));
}

TEST_F(SipCommandTest, GetReportsTheManagersValuesWithTheGroupName) {
    AddGroup("Lobby & Hall");
    TSIPExtensionExt deleted;  // a deleted entry keeps its place with an empty extension
    // Four entries are listed; 7003 points at group 7, which was never created.
    Sip().SetList({{deleted, Entry("7001", "Registered", true, 0), Entry("7002", "", true, -1),
                    Entry("7003", "Not Connected", true, 7)}});

    // The values come from the manager's entry, not from the table. The zone id is turned into the
    // group name and escaped.
    EXPECT_EQ(Ask("GETLOCALSIPEXTENSION", {"7001"}),
              "<CLIENT EXTENSION=\"7001\" STATUS=\"Registered\" PASSWORD=\"pw\" "
              "SIPSERVERIP=\"10.0.0.5\" SIPSERVERPORT=\"5060\" SIPLOCALPORT=\"5090\" "
              "ZONENAME=\"Lobby &amp; Hall\" PLAYCONNECTSOUNDFILE=\"True\" "
              "CONNECTSOUNDFILE=\"ring.wav\"/>");
    // An entry with zone -1 answers an empty group name.
    EXPECT_NE(Ask("GETLOCALSIPEXTENSION", {"7002"}).find("ZONENAME=\"\""), std::string::npos);

    // Lookup compares the exact text. A trailing blank matches nothing, and an empty name does not
    // match the deleted entry with its empty extension.
    const RefusalCase cases[] = {
        {"group gone", "GETLOCALSIPEXTENSION", {"7003"}, kZoneNotFound},
        {"not in the list",
         "GETLOCALSIPEXTENSION",
         {"7004"},
         Status(-2071, "Extension not found.")},
        {"trailing blank",
         "GETLOCALSIPEXTENSION",
         {"7001 "},
         Status(-2071, "Extension not found.")},
        {"empty names none", "GETLOCALSIPEXTENSION", {""}, Status(-2071, "Extension not found.")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ask(c.command, c.values), c.reply) << c.name;
    }
}

TEST_F(SipCommandTest, GetAfterTheGroupIsRemovedRepliesZoneNotFound) {
    AddGroup("Lobby");
    Sip().SetList({{Entry("7001", "Registered", true, 0)}});
    ASSERT_NE(Ask("GETLOCALSIPEXTENSION", {"7001"}).find("ZONENAME=\"Lobby\""), std::string::npos);
    ASSERT_EQ(Ask("REMOVECISCOZONE", {"Lobby"}), "");
    // The group name is looked up on each request, so once the group is removed the same entry
    // answers zone-not-found.
    EXPECT_EQ(Ask("GETLOCALSIPEXTENSION", {"7001"}), kZoneNotFound);
}

TEST_F(SipCommandTest, ListsShowTheEnabledEntriesOfTheManager) {
    // Only enabled entries are counted and listed, so the disabled one is skipped. Characters such
    // as "<" and quotes in extensions are escaped.
    Sip().SetList({{Entry("7001", "Registered", true), Entry("", "", false),
                    Entry("7<2>", "Not Connected", true)}});
    TSIPAllowedList allowed;
    allowed.allowedarray = {{"8001", true}, {"8002", false}, {"8\"3", true}};
    Sip().SetAllowed(allowed);

    EXPECT_EQ(Ask("LISTLOCALSIPEXTENSIONS"),
              "<COUNT>2</COUNT><SIPEXT EXTENSION=\"7001\" STATUS=\"Registered\"></SIPEXT>"
              "<SIPEXT EXTENSION=\"7&lt;2&gt;\" STATUS=\"Not Connected\"></SIPEXT>");
    EXPECT_EQ(Ask("LISTALLOWEDSIPEXTENSIONS"),
              "<COUNT>2</COUNT><ALLOWEDEXT EXTENSION=\"8001\" ENABLED=\"True\"></ALLOWEDEXT>"
              "<ALLOWEDEXT EXTENSION=\"8&quot;3\" ENABLED=\"True\"></ALLOWEDEXT>");

    // Empty lists answer a zero count with no entries.
    Sip().SetList({});
    Sip().SetAllowed({});
    EXPECT_EQ(Ask("LISTLOCALSIPEXTENSIONS"), "<COUNT>0</COUNT>");
    EXPECT_EQ(Ask("LISTALLOWEDSIPEXTENSIONS"), "<COUNT>0</COUNT>");
}

TEST_F(SipCommandTest, NextLocalPortFollowsTheHighestStored) {
    const std::string none = Ask("GETNEXTAVAILABLELOCALSIPPORT");
    ASSERT_EQ(Ask("ADDLOCALSIPEXTENSION", AddValues("7001", "5093", "")), kOk);
    ASSERT_EQ(Ask("ADDLOCALSIPEXTENSION", AddValues("7002", "5090", "")), kOk);
    const std::string afterTwo = Ask("GETNEXTAVAILABLELOCALSIPPORT");
    Exec("drop table localsip");
    const std::string unreadable = Ask("GETNEXTAVAILABLELOCALSIPPORT");

    // With no rows the next port is 1. With 5093 and 5090 stored it is the highest plus one, 5094.
    // When the table cannot be read the answer is 5090.
    EXPECT_EQ(none, "<NOTIFICATION SIPLOCALPORT=\"1\"/>");
    EXPECT_EQ(afterTwo, "<NOTIFICATION SIPLOCALPORT=\"5094\"/>");
    EXPECT_EQ(unreadable, "<NOTIFICATION SIPLOCALPORT=\"5090\"/>");
}

TEST_F(SipCommandTest, AllowedExtensionsRefuseDuplicatesAndUnchangedEdits) {
    EXPECT_EQ(Ask("ADDALLOWEDSIPEXTENSION", {"8001"}), kOk);
    EXPECT_EQ(Ask("ADDALLOWEDSIPEXTENSION", {"8002"}), kOk);

    // Editing to the same name is refused as a duplicate, because the new name is already stored.
    // Allowed extensions may be 250 characters long, unlike the 100 allowed for local ones.
    const RefusalCase cases[] = {
        {"add known", "ADDALLOWEDSIPEXTENSION", {"8001"}, kExists},
        {"edit unchanged", "EDITALLOWEDSIPEXTENSION", {"8001", "8001"}, kExists},
        {"edit to known", "EDITALLOWEDSIPEXTENSION", {"8001", "8002"}, kExists},
        {"add too long",
         "ADDALLOWEDSIPEXTENSION",
         {std::string(251, '8')},
         Status(-1561, "Value too long for sipextension (at most 250 characters)")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ask(c.command, c.values), c.reply) << c.name;
        EXPECT_EQ(AllowedRows(), (Table{{"8001"}, {"8002"}})) << c.name;
    }
    // Only the two successful additions reached the manager; the refusals told it nothing.
    EXPECT_EQ(Sip().Recorded().allowedAdded, (std::vector<std::string>{"8001", "8002"}));
    EXPECT_TRUE(Sip().Recorded().allowedEdited.empty());

    // A real rename replaces the stored name and tells the manager the old and new names as a
    // pair.
    EXPECT_EQ(Ask("EDITALLOWEDSIPEXTENSION", {"8001", "8000"}), kOk);
    EXPECT_EQ(AllowedRows(), (Table{{"8000"}, {"8002"}}));
    EXPECT_EQ(Sip().Recorded().allowedEdited,
              (std::vector<std::pair<std::string, std::string>>{{"8001", "8000"}}));
}

TEST_F(SipCommandTest, AllowedExtensionTheDatabaseRefusesIsAnErrorAndNotTold) {
    // Every insert fails once the identities cannot be taken.
    Exec("drop table identitysequence");
    // The failed insert answers the save error, leaves no row and tells the manager nothing.
    EXPECT_EQ(Ask("ADDALLOWEDSIPEXTENSION", {"8001"}), kSaveError);
    EXPECT_TRUE(AllowedRows().empty());
    EXPECT_TRUE(Sip().Recorded().None());
}

TEST_F(SipCommandTest, SipOptionsRestartTheManagerOnlyForAnotherServer) {
    const Settings start = Store().Current();
    // Sending the current server and port with allow-all set changes only that option. No restart
    // is recorded, yet the ini file is written.
    EXPECT_EQ(Ask("SIPSETOPTIONS", {start.sipServerIp, std::to_string(start.sipServerPort), "1"}),
              kOk);
    EXPECT_EQ(Sip().Recorded().restarts, 0);
    EXPECT_TRUE(Store().Current().sipAllowAllExt);
    EXPECT_TRUE(std::filesystem::exists(SettingsFile()));

    struct Case {
        std::vector<std::string> values;
        int restarts;
    };
    // Changing the server address restarts the manager once and changing the port restarts it
    // again. Repeating the same values leaves the count at 2. The empty third value leaves
    // allow-all as it was.
    const Case cases[] = {
        {{"10.0.0.7", std::to_string(start.sipServerPort), ""}, 1},
        {{"10.0.0.7", "5070", ""}, 2},
        {{"10.0.0.7", "5070", ""}, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ask("SIPSETOPTIONS", c.values), kOk) << c.values[0] << ":" << c.values[1];
        EXPECT_EQ(Sip().Recorded().restarts, c.restarts) << c.values[0] << ":" << c.values[1];
    }

    IniFile ini;
    ASSERT_TRUE(ini.Load(SettingsFile()));
    EXPECT_EQ(ini.Get("Main", "SIPServerIP"), "10.0.0.7");
    EXPECT_EQ(ini.Get("Main", "SIPServerPort"), "5070");
    // Allow-all is not written to the ini file under any key containing AllowAll.
    EXPECT_EQ(ReadWholeFile(SettingsFile()).find("AllowAll"), std::string::npos);
    // A missing or unreadable option leaves it as it was.
    EXPECT_TRUE(Store().Current().sipAllowAllExt);
    const std::string log = LogText();
    EXPECT_NE(log.find("DeviceManagerFunctions: Setting SIP options"), std::string::npos);
    EXPECT_NE(log.find("Device Manager - SIP settings updated"), std::string::npos);
    EXPECT_NE(log.find("Device Manager - SIP server: 10.0.0.7"), std::string::npos);
    EXPECT_NE(log.find("Device Manager - SIP server port: 5070"), std::string::npos);
}

TEST_F(SipCommandTest, SipOptionsWithABadPortKeepTheServerButTakeTheAllowAllOption) {
    const Settings start = Store().Current();
    for (const char* port : {"70000", "-1", "port"}) {
        // Each bad port is refused with -2003, yet the allow-all value sent with it is still
        // taken, as the store shows below.
        EXPECT_EQ(Ask("SIPSETOPTIONS", {"10.0.0.7", port, "True"}),
                  Status(-2003, "WARNING: Invalid server port"))
            << port;
    }
    EXPECT_EQ(Store().Current().sipServerIp, start.sipServerIp);
    EXPECT_EQ(Store().Current().sipServerPort, start.sipServerPort);
    EXPECT_TRUE(Store().Current().sipAllowAllExt);
    // The server is unchanged, so no restart is recorded.
    EXPECT_EQ(Sip().Recorded().restarts, 0);
}

TEST_F(SipCommandTest, AdvancedSettingsTakeValuesWithinTheirLimits) {
    struct Case {
        std::vector<std::string> values;
        std::string reply;
    };
    // The codes tell which value failed: -3201 the pre delay, -3202 the post delay, -3203 the
    // packet size. Both delays accept 0 to 10000 and the packet size accepts 20 to 100.
    const Case cases[] = {
        {{"-1", "1000", "20"}, Status(-3201, kInvalidDelay)},
        {{"10001", "1000", "20"}, Status(-3201, kInvalidDelay)},
        {{"0", "x", "20"}, Status(-3202, kInvalidDelay)},
        {{"0", "10001", "20"}, Status(-3202, kInvalidDelay)},
        {{"0", "10000", "19"}, Status(-3203, kInvalidPacketSize)},
        {{"0", "10000", "101"}, Status(-3203, kInvalidPacketSize)},
    };
    const Settings start = Store().Current();
    for (const auto& c : cases) {
        EXPECT_EQ(Ask("SETSIPADVANCEDSETTINGS", c.values), c.reply)
            << c.values[0] << "," << c.values[1] << "," << c.values[2];
        // A refused call leaves the stored values as they were at the start.
        EXPECT_EQ(Store().Current().sipPacketSize, start.sipPacketSize);
        EXPECT_EQ(Store().Current().sipPreDelay, start.sipPreDelay);
    }

    EXPECT_EQ(Ask("SETSIPADVANCEDSETTINGS", {"0", "10000", "20"}), kOk);
    EXPECT_EQ(Store().Current().sipPreDelay, 0);
    EXPECT_EQ(Store().Current().sipPostDelay, 10000);
    EXPECT_EQ(Store().Current().sipPacketSize, 20);
    EXPECT_NE(LogText().find("Device Manager - SIP advanced settings updated"), std::string::npos);

    // UPDATESIPADVANCEDSETTINGS without parameters answers OK and logs a line of its own.
    EXPECT_EQ(Ask("UPDATESIPADVANCEDSETTINGS"), kOk);
    EXPECT_NE(LogText().find("DeviceManagerFunctions: Setting Advanced SIP options"),
              std::string::npos);
}

}  // namespace
}  // namespace zentrana::test
