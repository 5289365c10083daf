// Analog-to-digital paging extensions and their options.
#include <gtest/gtest.h>

#include "tests/commands/devicemanagerfixture.h"

namespace zentrana::test {
namespace {

using Table = std::vector<std::vector<std::string>>;

// The reply when a zone name matches no zone; add and edit share it.
const std::string kInvalidZone = Status(-1501, "Invalid zone name");

// Every test starts with two enabled zones, Warehouse with id 0 and a name holding double quotes
// with id 1.
class ADPagingTest : public DeviceManagerTest {
  protected:
    void SetUp() override {
        DeviceManagerTest::SetUp();
        Exec(
            "insert into zone(zoneid,zonename,enabled,sipcode) values "
            "(0,'Warehouse',1,''),(1,'Office \"North\"',1,'12')");
    }

    // Ordered by adpagingid. The expected tables show ids starting at 0 and following insertion
    // order.
    Table Extensions() {
        return Rows("select adpagingid,extension,device,zoneid from adpaging order by adpagingid");
    }
};

TEST_F(ADPagingTest, AddTiesTheExtensionToTheZoneAndKeepsQuotesAsSent) {
    // Quotes in the device and zone names are kept as sent. The zone is found by its exact name,
    // giving zoneid 1, and the log line shows the device as sent.
    EXPECT_EQ(Ask("ADDADPAGINGEXTENSION", {"200", "FXS \"1\"", "Office \"North\""}), kOk);
    EXPECT_EQ(Ask("ADDADPAGINGEXTENSION", {"201", "FXS 2", "Warehouse"}), kOk);
    EXPECT_EQ(Extensions(), (Table{{"0", "200", "FXS \"1\"", "1"}, {"1", "201", "FXS 2", "0"}}));
    EXPECT_NE(LogText().find("DeviceManagerFunctions: Adding Analog to Digital Paging Extension: "
                             "200 : FXS \"1\""),
              std::string::npos);
}

TEST_F(ADPagingTest, AddForAnUnknownZoneStoresNothing) {
    // Nothing is stored when the zone lookup fails, and the log names the missing zone.
    EXPECT_EQ(Ask("ADDADPAGINGEXTENSION", {"200", "FXS 1", "Nowhere"}), kInvalidZone);
    // The name as the zone list holds it, not with its quotes doubled.
    EXPECT_EQ(Ask("ADDADPAGINGEXTENSION", {"200", "FXS 1", "Office \"\"North\"\""}), kInvalidZone);
    EXPECT_TRUE(Extensions().empty());
    EXPECT_NE(LogText().find("DeviceManagerFunctions: Unable to find zone: Nowhere"),
              std::string::npos);
}

TEST_F(ADPagingTest, ListGivesExtensionsWithTheirZoneByDeviceThenExtension) {
    // An empty table gives a bare count of 0.
    EXPECT_EQ(Ask("LISTADPAGINGEXTENSIONS"), "<COUNT>0</COUNT>");
    ASSERT_EQ(Ask("ADDADPAGINGEXTENSION", {"300", "B", "Warehouse"}), kOk);
    ASSERT_EQ(Ask("ADDADPAGINGEXTENSION", {"200", "B", "Office \"North\""}), kOk);
    ASSERT_EQ(Ask("ADDADPAGINGEXTENSION", {"100", "C", "Warehouse"}), kOk);
    // Ordered by device, then extension: B's 200 before B's 300, then C. Quotes in a zone name
    // become &quot; inside the attribute.
    EXPECT_EQ(Ask("LISTADPAGINGEXTENSIONS"),
              "<COUNT>3</COUNT>"
              "<CLIENT EXTENSION=\"200\" DEVICE=\"B\" ZONENAME=\"Office &quot;North&quot;\" "
              "ZONEID=\"1\"/>"
              "<CLIENT EXTENSION=\"300\" DEVICE=\"B\" ZONENAME=\"Warehouse\" ZONEID=\"0\"/>"
              "<CLIENT EXTENSION=\"100\" DEVICE=\"C\" ZONENAME=\"Warehouse\" ZONEID=\"0\"/>");
}

TEST_F(ADPagingTest, EditFindsTheRecordByOldExtensionAndOldDeviceTogether) {
    ASSERT_EQ(Ask("ADDADPAGINGEXTENSION", {"200", "FXS 1", "Warehouse"}), kOk);
    ASSERT_EQ(Ask("ADDADPAGINGEXTENSION", {"200", "FXS 2", "Warehouse"}), kOk);
    // The arguments are old extension, new extension, old device, new device and zone. Both
    // records have extension 200, and only the one on FXS 2 changes: it becomes 250 on FXS "9" in
    // zone 1.
    EXPECT_EQ(
        Ask("EDITADPAGINGEXTENSION", {"200", "250", "FXS 2", "FXS \"9\"", "Office \"North\""}),
        kOk);
    EXPECT_EQ(Extensions(), (Table{{"0", "200", "FXS 1", "0"}, {"1", "250", "FXS \"9\"", "1"}}));
    EXPECT_NE(LogText().find("DeviceManagerFunctions: Editing Analog to Digital Paging "
                             "Extension: 200 : FXS 2"),
              std::string::npos);
}

TEST_F(ADPagingTest, EditOfAnUnknownRecordOrZoneChangesNothing) {
    ASSERT_EQ(Ask("ADDADPAGINGEXTENSION", {"200", "FXS 1", "Warehouse"}), kOk);
    // Extension 200 on FXS 2 no longer exists. The matching record paired with an unknown zone is
    // refused as well, and the table stays as it was.
    EXPECT_EQ(Ask("EDITADPAGINGEXTENSION", {"200", "250", "FXS 2", "FXS 3", "Warehouse"}),
              Status(-1501, "Unable to find paging extensions record"));
    EXPECT_EQ(Ask("EDITADPAGINGEXTENSION", {"200", "250", "FXS 1", "FXS 3", "Nowhere"}),
              kInvalidZone);
    EXPECT_EQ(Extensions(), (Table{{"0", "200", "FXS 1", "0"}}));
}

TEST_F(ADPagingTest, RemoveDeletesOnlyTheExtensionOnThatDevice) {
    ASSERT_EQ(Ask("ADDADPAGINGEXTENSION", {"200", "FXS 1", "Warehouse"}), kOk);
    ASSERT_EQ(Ask("ADDADPAGINGEXTENSION", {"200", "FXS 2", "Warehouse"}), kOk);
    EXPECT_EQ(Ask("REMOVEADPAGINGEXTENSION", {"200", "FXS 2"}), kOk);
    // Removing a pair that does not exist, 200 on FXS 3, still answers OK.
    EXPECT_EQ(Ask("REMOVEADPAGINGEXTENSION", {"200", "FXS 3"}), kOk);
    EXPECT_EQ(Extensions(), (Table{{"0", "200", "FXS 1", "0"}}));
    EXPECT_NE(LogText().find("DeviceManagerFunctions: Removing Analog to Digital Paging "
                             "Extension: 200 : FXS 2"),
              std::string::npos);
}

TEST_F(ADPagingTest, DatabaseFailuresAreReportedNotAnsweredWithSuccess) {
    // With the table dropped, listing answers its own database error and every change answers
    // kSaveError instead of OK.
    Exec("drop table adpaging");
    EXPECT_EQ(Ask("LISTADPAGINGEXTENSIONS"),
              Status(-2009, "Database error getting analog to digital extensions. See logs."));
    EXPECT_EQ(Ask("ADDADPAGINGEXTENSION", {"200", "FXS 1", "Warehouse"}), kSaveError);
    EXPECT_EQ(Ask("EDITADPAGINGEXTENSION", {"200", "250", "FXS 1", "FXS 1", "Warehouse"}),
              kSaveError);
    EXPECT_EQ(Ask("REMOVEADPAGINGEXTENSION", {"200", "FXS 1"}), kSaveError);
}

TEST_F(ADPagingTest, OptionsNeedAFileForEveryPlayThatIsOn) {
    struct Case {
        std::vector<std::string> values;
        std::string reply;
    };
    // The values are extension flag, paging flag, extension file and paging file. Each case turns
    // a play on with its file empty. When both are on and both files are empty, the extension
    // check answers first. True, true, 1 and TRUE all count as on.
    const Case cases[] = {
        {{"True", "true", "", "p.wav"},
         Status(-3201, "Warning: Please select a WAV file to play for extension dialing")},
        {{"1", "1", "", ""},
         Status(-3201, "Warning: Please select a WAV file to play for extension dialing")},
        {{"false", "TRUE", "e.wav", ""},
         Status(-3201, "Warning: Please select a WAV file to play for paging")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ask("SETADOPTIONS", c.values), c.reply) << c.values[0] << c.values[1];
    }
    // A refused call changes nothing, so the defaults stay: both plays on and the page tone under
    // Home()/sounds.
    EXPECT_TRUE(Store().Current().adPlayExtensionWav);
    EXPECT_TRUE(Store().Current().adPlayPagingWav);
    EXPECT_EQ(Store().Current().adExtensionWavFile, (Home() / "sounds" / "pagetone.wav").string());
}

TEST_F(ADPagingTest, OptionsAreSetInMemory) {
    // With a play off, its empty file is accepted.
    EXPECT_EQ(Ask("SETADOPTIONS", {"False", "0", "", ""}), kOk);
    EXPECT_FALSE(Store().Current().adPlayExtensionWav);
    EXPECT_FALSE(Store().Current().adPlayPagingWav);
    EXPECT_EQ(Store().Current().adExtensionWavFile, "");

    // -1 also counts as on, and the paths are stored as given.
    EXPECT_EQ(Ask("SETADOPTIONS", {"True", "-1", "/x/e.wav", "/x/p.wav"}), kOk);
    EXPECT_TRUE(Store().Current().adPlayExtensionWav);
    EXPECT_TRUE(Store().Current().adPlayPagingWav);
    EXPECT_EQ(Store().Current().adExtensionWavFile, "/x/e.wav");
    EXPECT_EQ(Store().Current().adPagingWavFile, "/x/p.wav");
    // Memory only: the settings file does not carry them.
    EXPECT_EQ(ReadWholeFile(SettingsFile()).find("e.wav"), std::string::npos);
}

TEST_F(ADPagingTest, OptionsThatAreNoBooleanAreRefusedAndChangeNothing) {
    // A value that is not an accepted spelling, whether "yes" or an empty flag, is refused with a
    // warning naming the wrong flag, even though empty files are accepted.
    EXPECT_EQ(Ask("SETADOPTIONS", {"yes", "false", "e.wav", "p.wav"}),
              Status(-3201,
                     "Warning: Invalid value for playing a file for extension dialing (True or "
                     "False)"));
    EXPECT_EQ(
        Ask("SETADOPTIONS", {"false", "", "e.wav", "p.wav"}),
        Status(-3201, "Warning: Invalid value for playing a file for paging (True or False)"));
    // The refusals leave the defaults in place.
    EXPECT_TRUE(Store().Current().adPlayExtensionWav);
    EXPECT_TRUE(Store().Current().adPlayPagingWav);
    EXPECT_EQ(Store().Current().adExtensionWavFile, (Home() / "sounds" / "pagetone.wav").string());
}

}  // namespace
}  // namespace zentrana::test
