// Numbers out of their range and texts longer than their column are refused, and nothing changes.
#include "service/commands/valuelimits.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "service/commands/zonemanagerfunctions.h"
#include "tests/commands/devicemanagerfixture.h"

namespace zentrana::test {
namespace {

// Expected replies of the refused range cases. Port, TTL and volume failures share code -1572,
// while the two option commands answer with -3201 warnings instead.
const std::string kPort = Status(-1572, "Invalid port value");
const std::string kTtl = Status(-1572, "Invalid TTL Value");
const std::string kVolume = Status(-1572, "Invalid volume level");
const std::string kAxlPort = Status(-3201, "Warning: Invalid AXL port");
const std::string kAuth = Status(-3201, "Warning: Authentication mode/port is invalid");

// Expected reply for a text over its column's limit. For example, TooLong(-1572, "zonename", 200)
// names the column and its limit of 200, and the case sends 201 characters.
std::string TooLong(int code, const std::string& column, int limit) {
    return Status(code, "Value too long for " + column + " (at most " + std::to_string(limit) +
                            " characters)");
}

// A text of exactly the given number of one-byte characters, so Text(101) is one over a
// 100-character column and Text(100) sits on it.
std::string Text(std::size_t characters) {
    return std::string(characters, 'x');
}

// One command with its positional values and the exact reply body expected. The object picks which
// processor Run hands it to.
struct Case {
    const char* object;
    const char* command;
    std::vector<std::string> values;
    std::string reply;
};

// One record of every kind that the commands below could change, and the options.
class ValueLimitsTest : public DeviceManagerTest {
  protected:
    // Seeds one record in each table the cases touch, so that the edit commands have a target (cm
    // id 0, phone Lobby, group Hall, zone North) and Everything has rows to compare. The cisco
    // device commands answer an empty body on success, while the zone and option commands answer
    // kOk.
    void SetUp() override {
        DeviceManagerTest::SetUp();
        ASSERT_EQ(Run("DEVICEMANAGER", "ADDCISCOCM", {"10.0.0.1", "8443", "u", "p"}), "");
        ASSERT_EQ(
            Run("DEVICEMANAGER", "ADDCISCOPHONE", {"Lobby", "1001", "10.1.1.1", "u", "p", "5"}),
            "");
        ASSERT_EQ(Run("DEVICEMANAGER", "ADDCISCOZONE",
                      {"Hall", "239.1.1.1", "20480", "10.0.0.5", "4", "50"}),
                  "");
        ASSERT_EQ(Run("ZONEMANAGER", "ADDZONE", {"North", "12"}), kOk);
        // The zone must exist first, because the extension's last value is its name.
        ASSERT_EQ(Run("DEVICEMANAGER", "ADDADPAGINGEXTENSION", {"200", "FXS", "North"}), kOk);
        ASSERT_EQ(Run("DEVICEMANAGER", "AXLSETOPTIONS", {"cucm", "8443", "axl", "pw"}), kOk);
    }

    // DEVICEMANAGER commands go through the fixture's Ask, and every other object is built into a
    // request and given straight to ProcessZoneManagerCommand. The body starts as "left over", so
    // a reply shows whether the processor replaced it.
    std::string Run(const std::string& object, const std::string& command,
                    const std::vector<std::string>& values) {
        if (object == "DEVICEMANAGER") {
            return Ask(command, values);
        }
        const QxRequest request(BuildRequest(object, command, values));
        std::string body = "left over";
        ProcessZoneManagerCommand(request, body, Db());
        return body;
    }

    // Every stored value that one of the commands could change.
    std::vector<std::vector<std::string>> Everything() {
        // Each row is prefixed with its table name, so equal values in different tables never
        // compare as the same row.
        std::vector<std::vector<std::string>> all;
        for (const char* table :
             {"ciscocm", "ciscophone", "ciscozone", "zone", "adpaging", "ciscophonezone"}) {
            for (auto& row : Rows(std::string("select * from ") + table)) {
                row.insert(row.begin(), table);
                all.push_back(std::move(row));
            }
        }
        // The current options in memory and the raw settings file on disk are added, so a refused
        // option command that changed either one shows up as a difference.
        all.push_back({"settings", std::to_string(Store().Current().authenticationMode),
                       std::to_string(Store().Current().authenticationPort),
                       Store().Current().ciscoAxlIp, std::to_string(Store().Current().ciscoAxlPort),
                       ReadWholeFile(SettingsFile())});
        return all;
    }
};

TEST_F(ValueLimitsTest, ValuesOutOfRangeAreRefusedAndChangeNothing) {
    // Besides the ranges, the replies show the order each command reads its numbers in.
    // ADDCISCOZONE checks TTL before port, while EDITCISCOZONE checks volume, then TTL, then port.
    // With port 0, TTL 300 and volume 101 it answers kVolume, and with the volume set to 100 it
    // answers kTtl. AUTHSERVERSETOPTIONS refuses modes 2 and -1, and ports -1 and 99999.
    const Case cases[] = {
        {"DEVICEMANAGER", "ADDCISCOCM", {"10.0.0.2", "0", "u", "p"}, kPort},
        {"DEVICEMANAGER", "ADDCISCOCM", {"10.0.0.2", "65536", "u", "p"}, kPort},
        {"DEVICEMANAGER", "EDITCISCOCM", {"0", "10.0.0.1", "-8443", "u", "p"}, kPort},
        {"DEVICEMANAGER", "ADDCISCOPHONE", {"Desk", "1002", "10.1.1.2", "", "", "101"}, kVolume},
        {"DEVICEMANAGER", "ADDCISCOPHONE", {"Desk", "1002", "10.1.1.2", "", "", "-2"}, kVolume},
        {"DEVICEMANAGER",
         "EDITCISCOPHONE",
         {"Lobby", "Lobby", "1001", "10.1.1.1", "", "", "1000"},
         kVolume},
        {"DEVICEMANAGER",
         "ADDCISCOZONE",
         {"Yard", "239.1.1.2", "20482", "10.0.0.5", "256", "50"},
         kTtl},
        {"DEVICEMANAGER",
         "ADDCISCOZONE",
         {"Yard", "239.1.1.2", "20482", "10.0.0.5", "-1", "50"},
         kTtl},
        {"DEVICEMANAGER", "ADDCISCOZONE", {"Yard", "239.1.1.2", "0", "10.0.0.5", "4", "50"}, kPort},
        {"DEVICEMANAGER",
         "ADDCISCOZONE",
         {"Yard", "239.1.1.2", "65536", "10.0.0.5", "4", "50"},
         kPort},
        {"DEVICEMANAGER",
         "ADDCISCOZONE",
         {"Yard", "239.1.1.2", "20482", "10.0.0.5", "4", "-1"},
         kVolume},
        {"DEVICEMANAGER",
         "ADDCISCOZONE",
         {"Yard", "239.1.1.2", "20482", "10.0.0.5", "4", "101"},
         kVolume},
        // The first invalid number in the order the command reads them decides the reply.
        {"DEVICEMANAGER",
         "ADDCISCOZONE",
         {"Yard", "239.1.1.2", "0", "10.0.0.5", "300", "101"},
         kTtl},
        {"DEVICEMANAGER",
         "EDITCISCOZONE",
         {"Hall", "Hall", "239.1.1.1", "0", "10.0.0.5", "300", "101"},
         kVolume},
        {"DEVICEMANAGER",
         "EDITCISCOZONE",
         {"Hall", "Hall", "239.1.1.1", "0", "10.0.0.5", "300", "100"},
         kTtl},
        {"DEVICEMANAGER",
         "EDITCISCOZONE",
         {"Hall", "Hall", "239.1.1.1", "99999", "10.0.0.5", "4", "50"},
         kPort},
        {"DEVICEMANAGER", "AXLSETOPTIONS", {"other", "0", "axl", "pw"}, kAxlPort},
        {"DEVICEMANAGER", "AXLSETOPTIONS", {"other", "65536", "axl", "pw"}, kAxlPort},
        {"DEVICEMANAGER", "AUTHSERVERSETOPTIONS", {"0", "99999"}, kAuth},
        {"DEVICEMANAGER", "AUTHSERVERSETOPTIONS", {"0", "-1"}, kAuth},
        {"DEVICEMANAGER", "AUTHSERVERSETOPTIONS", {"2", "8104"}, kAuth},
        {"DEVICEMANAGER", "AUTHSERVERSETOPTIONS", {"-1", "8104"}, kAuth},
    };
    // A single snapshot taken before the loop is compared after every case, so a case that stored
    // anything also breaks each comparison after it.
    const auto before = Everything();
    for (const auto& c : cases) {
        // The second value labels a failing case; every case has at least two values.
        EXPECT_EQ(Run(c.object, c.command, c.values), c.reply) << c.command << " " << c.values[1];
        EXPECT_EQ(Everything(), before) << c.command << " " << c.values[1];
    }
}

TEST_F(ValueLimitsTest, TextsLongerThanTheirColumnAreRefusedAndChangeNothing) {
    // Each case is one character over its column: 100 for most cisco texts, 10 for phoneextension
    // and sipcode, 20 for multicastaddress and interface, 200 for a cisco zone name but 250 for a
    // zone name. The adpaging columns answer -1501 rather than -1572.
    const Case cases[] = {
        {"DEVICEMANAGER",
         "ADDCISCOCM",
         {Text(101), "8443", "u", "p"},
         TooLong(-1572, "ipaddress", 100)},
        {"DEVICEMANAGER",
         "ADDCISCOCM",
         {"10.0.0.2", "8443", Text(101), "p"},
         TooLong(-1572, "username", 100)},
        {"DEVICEMANAGER",
         "EDITCISCOCM",
         {"0", "10.0.0.1", "8443", "u", Text(101)},
         TooLong(-1572, "password", 100)},
        {"DEVICEMANAGER",
         "ADDCISCOPHONE",
         {"Desk", Text(11), "10.1.1.2", "", "", "5"},
         TooLong(-1572, "phoneextension", 10)},
        {"DEVICEMANAGER",
         "ADDCISCOPHONE",
         {Text(101), "1002", "10.1.1.2", "", "", "5"},
         TooLong(-1572, "phonename", 100)},
        {"DEVICEMANAGER",
         "ADDCISCOPHONE",
         {"Desk", "1002", "10.1.1.2", "", Text(101), "5"},
         TooLong(-1572, "phonepassword", 100)},
        {"DEVICEMANAGER",
         "EDITCISCOPHONE",
         {"Lobby", "Lobby", "1001", Text(101), "", "", "5"},
         TooLong(-1572, "phoneip", 100)},
        {"DEVICEMANAGER",
         "EDITCISCOPHONE",
         {"Lobby", "Lobby", "1001", "10.1.1.1", Text(101), "", "5"},
         TooLong(-1572, "phoneuser", 100)},
        {"DEVICEMANAGER",
         "ADDCISCOZONE",
         {Text(201), "239.1.1.2", "20482", "10.0.0.5", "4", "50"},
         TooLong(-1572, "zonename", 200)},
        {"DEVICEMANAGER",
         "ADDCISCOZONE",
         {"Yard", Text(21), "20482", "10.0.0.5", "4", "50"},
         TooLong(-1572, "multicastaddress", 20)},
        {"DEVICEMANAGER",
         "EDITCISCOZONE",
         {"Hall", "Hall", "239.1.1.1", "20480", Text(21), "4", "50"},
         TooLong(-1572, "interface", 20)},
        {"ZONEMANAGER", "ADDZONE", {Text(251), ""}, TooLong(-1572, "zonename", 250)},
        {"ZONEMANAGER", "ADDZONE", {"South", Text(11)}, TooLong(-1572, "sipcode", 10)},
        {"ZONEMANAGER", "RENAMEZONE", {"North", Text(251), ""}, TooLong(-1572, "zonename", 250)},
        {"ZONEMANAGER", "RENAMEZONE", {"North", "North", Text(11)}, TooLong(-1572, "sipcode", 10)},
        {"DEVICEMANAGER",
         "ADDADPAGINGEXTENSION",
         {Text(101), "FXS", "North"},
         TooLong(-1501, "extension", 100)},
        {"DEVICEMANAGER",
         "EDITADPAGINGEXTENSION",
         {"200", "201", "FXS", Text(101), "North"},
         TooLong(-1501, "device", 100)},
    };
    const auto before = Everything();
    for (const auto& c : cases) {
        // The first value labels the case here, because some cases have it as their only long
        // value.
        EXPECT_EQ(Run(c.object, c.command, c.values), c.reply) << c.command << " " << c.values[0];
        EXPECT_EQ(Everything(), before) << c.command << " " << c.values[0];
    }
}

// Every case sits exactly on a limit and must be stored. Phone volume accepts -1 as well as the
// range 0 to 100, while a group's volume of -1 was refused above. Both 0 and 65535 pass for the
// authentication port.
TEST_F(ValueLimitsTest, ValuesAtTheEndsOfTheirRangeAreStored) {
    // Ten two-byte characters fill the 10-character extension column, so the limit counts
    // characters and not bytes.
    const std::string tenAccented =
        "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
        "\xC3\xA9\xC3\xA9\xC3\xA9";  // 10 characters, 20 bytes
    const Case cases[] = {
        {"DEVICEMANAGER", "ADDCISCOCM", {"10.0.0.2", "1", "u", "p"}, ""},
        {"DEVICEMANAGER", "ADDCISCOCM", {Text(100), "65535", Text(100), Text(100)}, ""},
        {"DEVICEMANAGER", "ADDCISCOPHONE", {"Desk", tenAccented, "10.1.1.2", "", "", "0"}, ""},
        {"DEVICEMANAGER", "ADDCISCOPHONE", {Text(100), Text(10), "10.1.1.3", "", "", "100"}, ""},
        {"DEVICEMANAGER", "ADDCISCOPHONE", {"Wall", "1003", Text(100), "", "", "-1"}, ""},
        {"DEVICEMANAGER", "ADDCISCOZONE", {"Yard", "239.1.1.2", "1", "10.0.0.5", "0", "0"}, ""},
        {"DEVICEMANAGER",
         "ADDCISCOZONE",
         {Text(200), Text(20), "65535", Text(20), "255", "100"},
         ""},
        {"DEVICEMANAGER", "AXLSETOPTIONS", {"cucm", "65535", "axl", "pw"}, kOk},
        {"DEVICEMANAGER", "AUTHSERVERSETOPTIONS", {"1", "65535"}, kOk},
        {"DEVICEMANAGER", "AUTHSERVERSETOPTIONS", {"1", "0"}, kOk},
        {"ZONEMANAGER", "ADDZONE", {Text(250), Text(10)}, kOk},
        {"DEVICEMANAGER", "ADDADPAGINGEXTENSION", {Text(100), Text(100), "North"}, kOk},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.object, c.command, c.values), c.reply) << c.command << " " << c.values[0];
    }
    // SetUp stored one phone and one group, and the cases above added three phones and two groups.
    EXPECT_EQ(Rows("select count(*) from ciscophone")[0][0], "4");
    EXPECT_EQ(Rows("select count(*) from ciscozone")[0][0], "3");
    // The later of the two AUTHSERVERSETOPTIONS cases set port 0, so the last accepted call is the
    // one held in memory.
    EXPECT_EQ(Store().Current().authenticationPort, 0);
}

// A multi-byte UTF-8 sequence counts once. The second string is three characters, one of them one
// byte, in five bytes, and the last is two characters in seven bytes.
TEST(CharacterCount, CountsCharactersNotBytes) {
    EXPECT_EQ(CharacterCount(""), 0u);
    EXPECT_EQ(CharacterCount("abc"), 3u);
    EXPECT_EQ(CharacterCount("\xC3\xA9t\xC3\xA9"), 3u);             // two-byte characters
    EXPECT_EQ(CharacterCount("\xE2\x82\xAC\xF0\x9F\x93\x9E"), 2u);  // three and four bytes
}

}  // namespace
}  // namespace zentrana::test
