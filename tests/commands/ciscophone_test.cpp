// Phone records, and phones taken over from the devices that discovery found.
#include <gtest/gtest.h>

#include <chrono>

#include "service/protocol/envelope.h"
#include "tests/commands/devicemanagerfixture.h"

namespace zentrana::test {
namespace {

using Table = std::vector<std::vector<std::string>>;

// Replies for a name or address that another phone already has; the add, edit and select tests all
// compare against these.
const std::string kSameName = Status(-1572, "Phone with the same name already exists");
const std::string kSameAddress = Status(-1572, "Phone with the same IP address already exists");

class CiscoPhoneTest : public DeviceManagerTest {
  protected:
    // Adds a phone with fixed user, password and volume 50; the ASSERT inside this void helper
    // only leaves the helper, so the calling test goes on after a failed add.
    void AddPhone(const std::string& name, const std::string& extension, const std::string& ip) {
        ASSERT_EQ(Ask("ADDCISCOPHONE", {name, extension, ip, "user", "pass", "50"}), "");
    }

    // Returns the id of the phone with exactly this name, or an empty string when no phone has it.
    std::string PhoneId(const std::string& name) {
        const auto rows =
            Rows("select ciscophoneid from ciscophone where phonename='" + name + "'");
        return rows.empty() ? "" : rows[0][0];
    }

    // Phone phoneId joins the paging group zoneId.
    void AddMembership(const std::string& zoneId, const std::string& phoneId) {
        // The counter is static, so it keeps counting across every test in the run and never hands
        // out the same RecordID twice; the first call uses 1, the next 2, and so on.
        static int record = 0;
        ++record;
        Exec(
            "insert into ciscophonezone(RecordID,ciscophonezoneid,ciscozoneid,ciscophoneid) "
            "values (" +
            std::to_string(record) + "," + std::to_string(record) + "," + zoneId + "," + phoneId +
            ")");
    }

    // Ordered by group, then phone id, so expected tables list group 0's members by ascending
    // phone id.
    Table Memberships() {
        return Rows(
            "select ciscozoneid,ciscophoneid from ciscophonezone order by "
            "ciscozoneid,ciscophoneid");
    }
};

// A name with quotes is stored as given, volume -1 is accepted, and a phone added by hand gets an
// empty axlphonename.
TEST_F(CiscoPhoneTest, AddStoresEveryValueNumberedFromZero) {
    EXPECT_EQ(Ask("ADDCISCOPHONE", {"Lobby", "1001", "10.1.1.1", "admin", "pw", "40"}), "");
    EXPECT_EQ(Ask("ADDCISCOPHONE", {"Hall \"A\"", "1002", "10.1.1.2", "", "", "-1"}), "");
    EXPECT_EQ(Rows("select ciscophoneid,phonename,phoneextension,phoneip,phoneuser,"
                   "phonepassword,phonevolume,axlphonename from ciscophone order by ciscophoneid"),
              (Table{{"0", "Lobby", "1001", "10.1.1.1", "admin", "pw", "40", ""},
                     {"1", "Hall \"A\"", "1002", "10.1.1.2", "", "", "-1", ""}}));
}

TEST_F(CiscoPhoneTest, AddRefusesWhatAnotherPhoneHasAndStoresNothing) {
    AddPhone("Lobby", "1001", "10.1.1.1");
    struct Case {
        std::vector<std::string> values;
        std::string reply;
    };
    // The volume must be a number and may not be empty; extension, name and address must each be
    // new. The last case clashes on both name and address and gets kSameName, so the name is
    // checked first.
    const Case cases[] = {
        {{"New", "1002", "10.1.1.2", "u", "p", "loud"}, Status(-1572, "Invalid volume level")},
        {{"New", "1002", "10.1.1.2", "u", "p", ""}, Status(-1572, "Invalid volume level")},
        {{"New", "1001", "10.1.1.2", "u", "p", "5"},
         Status(-1572, "Phone with the same extension already exists")},
        {{"Lobby", "1002", "10.1.1.2", "u", "p", "5"}, kSameName},
        {{"New", "1002", "10.1.1.1", "u", "p", "5"}, kSameAddress},
        {{"Lobby", "1002", "10.1.1.1", "u", "p", "5"}, kSameName},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ask("ADDCISCOPHONE", c.values), c.reply) << c.values[0] << " " << c.values[1];
    }
    EXPECT_EQ(Rows("select phonename from ciscophone"), (Table{{"Lobby"}}));
}

TEST_F(CiscoPhoneTest, AddThatTheDatabaseCannotStoreReportsADatabaseError) {
    // Without the id sequence table the add cannot number the phone, answers the save error and
    // stores no row.
    Exec("drop table identitysequence");
    EXPECT_EQ(Ask("ADDCISCOPHONE", {"Lobby", "1001", "10.1.1.1", "u", "p", "5"}), kSaveError);
    EXPECT_TRUE(Rows("select phonename from ciscophone").empty());
}

TEST_F(CiscoPhoneTest, EditChangesThePhoneNamedByItsOldName) {
    AddPhone("Lobby", "1001", "10.1.1.1");
    // EDITCISCOPHONE names the phone by its old name, then gives every new value, the new name
    // included.
    EXPECT_EQ(Ask("EDITCISCOPHONE", {"Lobby", "Entrance", "2001", "10.1.1.9", "u2", "p2", "70"}),
              "");
    EXPECT_EQ(Rows("select ciscophoneid,phonename,phoneextension,phoneip,phoneuser,"
                   "phonepassword,phonevolume from ciscophone"),
              (Table{{"0", "Entrance", "2001", "10.1.1.9", "u2", "p2", "70"}}));
}

TEST_F(CiscoPhoneTest, EditKeepingTheNameNeedsNoDuplicateCheckAndMayReuseAnExtension) {
    AddPhone("Lobby", "1001", "10.1.1.1");
    AddPhone("Hall", "1002", "10.1.1.2");
    // Hall keeps its name and takes Lobby's extension 1001; the edit is accepted, so it checks
    // neither an unchanged name nor the extension.
    EXPECT_EQ(Ask("EDITCISCOPHONE", {"Hall", "Hall", "1001", "10.1.1.2", "u", "p", "10"}), "");
    EXPECT_EQ(Rows("select phoneextension,phonevolume from ciscophone where phonename='Hall'"),
              (Table{{"1001", "10"}}));
}

TEST_F(CiscoPhoneTest, EditRefusesANameOrAddressOfAnotherPhone) {
    AddPhone("Lobby", "1001", "10.1.1.1");
    AddPhone("Hall", "1002", "10.1.1.2");
    // Taking another phone's name is refused; the next two show the address is checked whether or
    // not the name changes, and the last that the volume must be a number. The final query shows
    // all four left both rows as they were.
    EXPECT_EQ(Ask("EDITCISCOPHONE", {"Hall", "Lobby", "1002", "10.1.1.2", "u", "p", "5"}),
              kSameName);
    EXPECT_EQ(Ask("EDITCISCOPHONE", {"Hall", "Hall", "1002", "10.1.1.1", "u", "p", "5"}),
              kSameAddress);
    EXPECT_EQ(Ask("EDITCISCOPHONE", {"Hall", "Hall 2", "1002", "10.1.1.1", "u", "p", "5"}),
              kSameAddress);
    EXPECT_EQ(Ask("EDITCISCOPHONE", {"Hall", "Hall", "1002", "10.1.1.2", "u", "p", "x"}),
              Status(-1572, "Invalid volume level"));
    EXPECT_EQ(Rows("select phonename,phoneip,phonevolume from ciscophone order by phonename"),
              (Table{{"Hall", "10.1.1.2", "50"}, {"Lobby", "10.1.1.1", "50"}}));
}

TEST_F(CiscoPhoneTest, EditOrRemoveOfAnUnknownPhoneChangesNothing) {
    AddPhone("Lobby", "1001", "10.1.1.1");
    // An old name that no phone has answers empty for both edit and remove, and the query shows
    // neither changed the phone that exists.
    EXPECT_EQ(Ask("EDITCISCOPHONE", {"Nobody", "Other", "1", "10.9.9.9", "u", "p", "5"}), "");
    EXPECT_EQ(Ask("REMOVECISCOPHONE", {"Nobody"}), "");
    EXPECT_EQ(Rows("select phonename,phoneip from ciscophone"), (Table{{"Lobby", "10.1.1.1"}}));
}

TEST_F(CiscoPhoneTest, RemoveTakesThePhoneOutOfEveryGroup) {
    AddPhone("Lobby", "1001", "10.1.1.1");
    AddPhone("Hall", "1002", "10.1.1.2");
    // Lobby joins groups 0 and 1 and Hall joins group 1, so removing Lobby must drop two
    // memberships and keep one.
    AddMembership("0", PhoneId("Lobby"));
    AddMembership("1", PhoneId("Lobby"));
    AddMembership("1", PhoneId("Hall"));

    EXPECT_EQ(Ask("REMOVECISCOPHONE", {"Lobby"}), "");
    EXPECT_EQ(Rows("select phonename from ciscophone"), (Table{{"Hall"}}));
    EXPECT_EQ(Memberships(), (Table{{"1", PhoneId("Hall")}}));
}

TEST_F(CiscoPhoneTest, RemoveThatTheDatabaseRefusesKeepsThePhoneAndSaysSo) {
    AddPhone("Lobby", "1001", "10.1.1.1");
    // Without the membership table the removal of the phone's memberships fails; the phone row
    // stays, so the phone is not deleted apart from its memberships.
    Exec("drop table ciscophonezone");
    EXPECT_EQ(Ask("REMOVECISCOPHONE", {"Lobby"}), kSaveError);
    EXPECT_EQ(Rows("select phonename from ciscophone"), (Table{{"Lobby"}}));
}

TEST_F(CiscoPhoneTest, ListGivesEveryPhoneByNameThenExtension) {
    EXPECT_EQ(Ask("LISTCISCOPHONES"), "<COUNT>0</COUNT>");
    AddPhone("b", "1", "10.1.1.1");
    AddPhone("a<&>", "2", "10.1.1.2");
    // Sorted by name, "a<&>" comes before "b"; this list escapes < and & but leaves > as it is.
    EXPECT_EQ(Ask("LISTCISCOPHONES"),
              "<COUNT>2</COUNT>"
              "<CLIENT NAME=\"a&lt;&amp;>\" EXTENSION=\"2\" IPADDRESS=\"10.1.1.2\"/>"
              "<CLIENT NAME=\"b\" EXTENSION=\"1\" IPADDRESS=\"10.1.1.1\"/>");
}

TEST_F(CiscoPhoneTest, GetGivesThePhoneOrNothing) {
    ASSERT_EQ(Ask("ADDCISCOPHONE", {"Lobby", "1001", "10.1.1.1", "admin", "pw", "40"}), "");
    // Lookup by name is case-sensitive: "lobby" finds nothing and answers empty rather than an
    // error.
    EXPECT_EQ(Ask("GETCISCOPHONE", {"Lobby"}),
              "<CLIENT PHONEEXTENSION=\"1001\" PHONEIP=\"10.1.1.1\" PHONEUSER=\"admin\" "
              "PHONEPASSWORD=\"pw\" PHONEVOLUME=\"40\"/>");
    EXPECT_EQ(Ask("GETCISCOPHONE", {"lobby"}), "");
}

TEST_F(CiscoPhoneTest, ReadsThatFailInTheDatabaseAreReported) {
    Exec("drop table ciscophone");
    EXPECT_EQ(Ask("LISTCISCOPHONES"),
              Status(-2009, "Database error getting Cisco phones. See logs."));
    EXPECT_EQ(Ask("GETCISCOPHONE", {"Lobby"}),
              Status(-2009, "Database error getting Cisco phone. See logs."));
}

// --- Phones found by discovery ---

TCiscoAXLPhoneRec Device(const std::string& name, const std::string& description,
                         const std::string& ip) {
    // Fills the record in member order: name, description, address, then "Default" for the fourth
    // member.
    return {name, description, ip, "Default"};
}

// SELECTAXLPHONES as the console sends it: the count, then one element per ticked phone.
std::string SelectRequest(const std::string& count, const std::vector<TCiscoAXLPhoneRec>& ticked) {
    // The count is passed as text, apart from the elements, so tests can send a count that is no
    // number or that does not match them; each ticked phone becomes a ZONE element with escaped
    // attributes.
    std::string text =
        "<QXAPPCLIENT><QXOBJECTCOUNT NAME=\"DEVICEMANAGER\"></QXOBJECTCOUNT>"
        "<QXCOMMAND NAME=\"SELECTAXLPHONES\"></QXCOMMAND><PARAMETERS PHONECOUNT=\"" +
        count + "\"></PARAMETERS>";
    for (const auto& phone : ticked) {
        text += "<ZONE NAME=\"" + XmlEscapeAttribute(phone.name) + "\" DESCRIPTION=\"" +
                XmlEscapeAttribute(phone.description) + "\" IPADDRESS=\"" +
                XmlEscapeAttribute(phone.ipaddress) + "\"></ZONE>";
    }
    return text + "</QXAPPCLIENT>";
}

// Sends a count that matches the elements given.
std::string SelectRequest(const std::vector<TCiscoAXLPhoneRec>& ticked) {
    return SelectRequest(std::to_string(ticked.size()), ticked);
}

TEST_F(CiscoPhoneTest, ListAXLPhonesMarksTheDevicesTakenOverAlready) {
    // Before discovery has any devices, the list is just a zero count.
    const auto discovery = InstallFakeDiscovery();
    EXPECT_EQ(Ask("LISTAXLPHONES"), "<COUNT>0</COUNT>");

    discovery->SetPhones({Device("SEP0001", "Front desk", "10.2.0.1"),
                          Device("SEP0002", "Back \"office\" & <lab>", ""),
                          Device("sep0001", "Same name, other case", "10.2.0.3")});
    // Only SEP0001 is taken over, so only it is marked SELECTED="True"; "sep0001" differs only in
    // case and stays "False", so the match is case-sensitive. Here the description escapes >,
    // unlike LISTCISCOPHONES.
    ASSERT_EQ(AskText(SelectRequest({Device("SEP0001", "Front desk", "10.2.0.1")})), kOk);
    EXPECT_EQ(Ask("LISTAXLPHONES"),
              "<COUNT>3</COUNT>"
              "<CISCOPHONE NAME=\"SEP0001\" DESCRIPTION=\"Front desk\" IPADDRESS=\"10.2.0.1\" "
              "SELECTED=\"True\"></CISCOPHONE>"
              "<CISCOPHONE NAME=\"SEP0002\" DESCRIPTION=\"Back &quot;office&quot; &amp; "
              "&lt;lab&gt;\" IPADDRESS=\"\" SELECTED=\"False\"></CISCOPHONE>"
              "<CISCOPHONE NAME=\"sep0001\" DESCRIPTION=\"Same name, other case\" "
              "IPADDRESS=\"10.2.0.3\" SELECTED=\"False\"></CISCOPHONE>");
}

TEST_F(CiscoPhoneTest, ListAXLPhonesWithoutAListGivesACountOfZero) {
    EXPECT_EQ(Ask("LISTAXLPHONES"), "<COUNT>0</COUNT>");
    // A failing discovery still yields a zero count, with the error written to the log.
    InstallFakeDiscovery()->FailWith("no list yet");
    EXPECT_EQ(Ask("LISTAXLPHONES"), "<COUNT>0</COUNT>");
    EXPECT_NE(LogText().find("Error retrieving phone list: no list yet"), std::string::npos);
}

TEST_F(CiscoPhoneTest, SelectAddsTickedDevicesAsPhonesOfTheirOwn) {
    // Each taken-over device becomes a phone named after its description, with extension "AXL",
    // volume -1, empty user and password, and its device name, description and address kept in the
    // axl columns.
    EXPECT_EQ(AskText(SelectRequest({Device("SEP0001", "Front desk", "10.2.0.1"),
                                     Device("SEP0002", "Back office", "10.2.0.2")})),
              kOk);
    EXPECT_EQ(Rows("select ciscophoneid,phonename,phoneextension,phoneip,phoneuser,"
                   "phonepassword,phonevolume,axlphonename,axlphonedesc,axlipaddress from "
                   "ciscophone order by ciscophoneid"),
              (Table{{"0", "Front desk", "AXL", "10.2.0.1", "", "", "-1", "SEP0001", "Front desk",
                      "10.2.0.1"},
                     {"1", "Back office", "AXL", "10.2.0.2", "", "", "-1", "SEP0002", "Back office",
                      "10.2.0.2"}}));
}

TEST_F(CiscoPhoneTest, SelectKeepsTickedPhonesAsTheyAreAndDropsUntickedOnesWithTheirGroups) {
    AddPhone("Manual", "1001", "10.1.1.1");
    ASSERT_EQ(AskText(SelectRequest({Device("SEP0001", "Front desk", "10.2.0.1"),
                                     Device("SEP0002", "Back office", "10.2.0.2")})),
              kOk);
    // Volume 30 marks SEP0001's row, so the next select can be shown to leave it untouched.
    Exec("update ciscophone set phonevolume=30 where axlphonename='SEP0001'");
    AddMembership("0", PhoneId("Front desk"));
    AddMembership("0", PhoneId("Back office"));
    AddMembership("0", PhoneId("Manual"));

    // Ticked again with another description: the stored phone stays as it is.
    EXPECT_EQ(AskText(SelectRequest({Device("SEP0001", "Renamed", "10.2.0.9")})), kOk);
    // SEP0002, no longer ticked, is gone, while the manual phone and the ticked one keep their
    // stored values, not the new description and address.
    EXPECT_EQ(Rows("select phonename,phoneip,phonevolume from ciscophone order by phonename"),
              (Table{{"Front desk", "10.2.0.1", "30"}, {"Manual", "10.1.1.1", "50"}}));
    // Manual has id 0 and Front desk id 1, so Manual comes first in group 0; Back office's
    // membership went with the phone.
    EXPECT_EQ(Memberships(), (Table{{"0", PhoneId("Manual")}, {"0", PhoneId("Front desk")}}));
}

TEST_F(CiscoPhoneTest, SelectWithNothingTickedDropsOnlyPhonesTakenOver) {
    AddPhone("Manual", "1001", "10.1.1.1");
    ASSERT_EQ(AskText(SelectRequest({Device("SEP0001", "Front desk", "10.2.0.1")})), kOk);
    // An empty selection drops every phone taken over from discovery but no phone added by hand.
    EXPECT_EQ(AskText(SelectRequest({})), kOk);
    EXPECT_EQ(Rows("select phonename from ciscophone"), (Table{{"Manual"}}));
}

TEST_F(CiscoPhoneTest, SelectWithABadCountChangesNothing) {
    ASSERT_EQ(AskText(SelectRequest({Device("SEP0001", "Front desk", "10.2.0.1")})), kOk);
    // A count that is no number, is empty or is negative is refused with -2011 before any phone is
    // read, and the query shows the phone taken over earlier is kept.
    const std::string invalid = Status(-2011, "WARNING: Invalid phone count");
    EXPECT_EQ(AskText(SelectRequest("many", {})), invalid);
    EXPECT_EQ(AskText(SelectRequest("", {})), invalid);
    // A negative count would otherwise read no phone and drop every phone taken over.
    EXPECT_EQ(AskText(SelectRequest("-1", {})), invalid);
    EXPECT_EQ(Rows("select phonename from ciscophone"), (Table{{"Front desk"}}));
}

TEST_F(CiscoPhoneTest, SelectWithFewerPhoneElementsThanCountedEndsWithoutReply) {
    ASSERT_EQ(AskText(SelectRequest({Device("SEP0001", "Front desk", "10.2.0.1")})), kOk);
    // When the count claims more elements than the request holds, the request ends without a
    // reply, both for a small count and a huge one, and the query shows nothing was stored or
    // dropped.
    for (const std::string count : {"2", "2000000000"}) {
        EXPECT_THROW(AskText(SelectRequest(count, {Device("SEP0002", "Other", "10.2.0.2")})),
                     RequestError)
            << count;
    }
    EXPECT_EQ(Rows("select phonename from ciscophone"), (Table{{"Front desk"}}));
}

TEST_F(CiscoPhoneTest, SelectReportsADeviceThatClashesAndStillTakesOverTheOthers) {
    AddPhone("Front desk", "1001", "10.1.1.1");
    // SEP0001's description clashes with the manual phone's name and SEP0002 its address; Kitchen
    // is still taken over, and the reply is kSameName, matching SEP0001's clash rather than
    // SEP0002's.
    EXPECT_EQ(AskText(SelectRequest({Device("SEP0001", "Front desk", "10.2.0.1"),
                                     Device("SEP0002", "Back office", "10.1.1.1"),
                                     Device("SEP0003", "Kitchen", "10.2.0.3")})),
              kSameName);
    EXPECT_EQ(Rows("select phonename,axlphonename from ciscophone order by phonename"),
              (Table{{"Front desk", ""}, {"Kitchen", "SEP0003"}}));
}

TEST_F(CiscoPhoneTest, SelectStoresAllOfItsChangesOrNone) {
    ASSERT_EQ(AskText(SelectRequest({Device("SEP0001", "Front desk", "10.2.0.1")})), kOk);
    // The removal of the unticked phone's memberships fails after the new phone went in.
    Exec("drop table ciscophonezone");
    EXPECT_EQ(AskText(SelectRequest({Device("SEP0002", "Back office", "10.2.0.2")})), kSaveError);
    // The new SEP0002 row is gone and SEP0001 is still there, so the failed membership removal
    // undid the insert before it.
    EXPECT_EQ(Rows("select axlphonename from ciscophone"), (Table{{"SEP0001"}}));
}

// The time once grew with the square of the devices: each phone element was found by walking
// from the first one, and each phone was a transaction of its own flushed to disk.
TEST_F(CiscoPhoneTest, SelectOfTwentyThousandDevicesTakesSeconds) {
    // Each device gets its own address from its index: for 300, 300/65536 is 0, 300/256%256 is 1
    // and 300%256 is 44, giving 10.0.1.44.
    constexpr int kDevices = 20000;
    std::vector<TCiscoAXLPhoneRec> ticked;
    for (int i = 0; i < kDevices; ++i) {
        const std::string n = std::to_string(i);
        ticked.push_back(Device("SEP" + n, "Phone " + n,
                                "10." + std::to_string(i / 65536) + "." +
                                    std::to_string(i / 256 % 256) + "." + std::to_string(i % 256)));
    }
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(AskText(SelectRequest(ticked)), kOk);
    EXPECT_EQ(Rows("select count(*) from ciscophone")[0][0], std::to_string(kDevices));
    // Every phone joins group 0, using its own id as RecordID, so the next select must drop 19,999
    // memberships along with their phones.
    Exec(
        "insert into ciscophonezone(RecordID,ciscophonezoneid,ciscozoneid,ciscophoneid) select "
        "ciscophoneid,ciscophoneid,0,ciscophoneid from ciscophone");
    // Ticking only the first device drops the other 19,999 phones and their memberships in one
    // request.
    ASSERT_EQ(AskText(SelectRequest({ticked.front()})), kOk);
    EXPECT_EQ(Rows("select count(*) from ciscophone")[0][0], "1");
    EXPECT_EQ(Memberships(), (Table{{"0", PhoneId("Phone 0")}}));
    // The 30-second limit covers both selects and the bulk insert between them.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
}  // namespace zentrana::test
