/*
 * Tests ImportLegacyData, which copies per-table CSV exports from a data folder into a newly
 * created database. WriteOldDatabase writes the OldDatabase exports, and StartService mimics
 * start-up: it runs the import only when InitDatabase created the database, then opens db_ for
 * queries. The tests check the copied ids and typed values, the log lines for a missing file, a
 * bad field and a refused row, and that a table whose transaction fails keeps none of its rows.
 * They also check that a restart imports nothing again and that identities continue above the
 * imported ids.
 */
#include "service/storage/legacyimport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/storage/storagefixture.h"

namespace zentrana::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Table = std::vector<std::vector<std::string>>;

// Exports of an old database with every kind of field: ids with gaps, text with quotes, commas
// and line breaks, empty fields, booleans in several spellings, an extra column, columns in
// another order and another case, CRLF and LF line ends.
const std::map<std::string, std::string>& OldDatabase() {
    // In ciscophone, the header spells CiscoPhoneID in another case and adds lastseen, which the
    // table has no column for; localsip lists zoneid first. Both are expected to import.
    static const std::map<std::string, std::string> exports = {
        {"allowedextensions", "allowedsipid,sipextension\n0,1000\n4,\"2000,2001\"\n"},
        {"ciscophone",
         "CiscoPhoneID,phonename,phoneip,phoneuser,phonepassword,phoneextension,phonevolume,"
         "lastseen\r\n"
         "3,\"Lobby \"\"East\"\"\",10.0.0.3,admin,\"pa,ss\",1003,50,1/2/2009\r\n"
         "7,\"Desk\r\nline two\",10.0.0.7,,,,,\r\n"},
        {"ciscophonezone", "ciscophonezoneid,ciscozoneid,ciscophoneid\n5,0,3\n9,2,7\n"},
        {"ciscozone",
         "ciscozoneid,zonename,multicastaddress,multicastport,interface,ttl,volume\n"
         "0,All Call,239.1.1.1,20480,0.0.0.0,1,50\n"
         "2,\"Warehouse, North\",239.1.1.2,20482,10.0.0.1,4,80\n"},
        {"localsip",
         "zoneid,localsipid,sipextension,sippassword,usedefaultserver,sipserverip,sipserverport,"
         "siplocalport,playconnectsoundfile,connectsoundfile\n"
         "0,1,5001,secret,True,,,5061,false,\n"
         "2,3,5003,\"p\"\"w\",FALSE,10.0.0.9,5060,5063,1,\"C:\\sounds\\chime.wav\"\n"},
        {"siplocaloutext",
         "extensionid,sipextension,sippassword,usedefaultsipserver,sipserverip,sipserverport,"
         "sipserverpassword,siplocalport\n"
         "2,6001,pw,0,10.0.0.9,5060,srv,5070\n"},
        {"zone", "zoneid,zonename,enabled,sipcode\n1,Front,TRUE,11\n4,\"Back\nOffice\",false,\n"},
        {"zoneplayer", "zoneid,playername\n1,player-a\n4,player-b\n"},
    };
    return exports;
}

class LegacyImportTest : public StorageTest {
  protected:
    // db_ is dropped before the base fixture's tear-down, as in the other storage fixtures.
    void TearDown() override {
        db_.reset();
        StorageTest::TearDown();
    }

    // Exports are read as Dir()/data/<table>.csv, one file per table.
    fs::path DataDir() const { return Dir() / "data"; }

    void WriteExport(const std::string& table, const std::string& content) {
        fs::create_directories(DataDir());
        WriteWholeFile(DataDir() / (table + ".csv"), content);
    }

    void WriteOldDatabase() {
        for (const auto& [table, content] : OldDatabase()) {
            WriteExport(table, content);
        }
    }

    // What the service does at start-up: the import runs only in the run that created the
    // database.
    void StartService() {
        InitDatabase();
        if (DatabaseCreated) {
            ImportLegacyData();
        }
        db_ = std::make_unique<TThreadDB>();
    }

    void StopService() {
        db_.reset();
        FreeGlobalDatabase();
    }

    Table Query(const std::string& sql) { return Rows(*db_, sql); }

    std::string Count(const std::string& table) {
        // at(0).at(0) throws if the query returns no row instead of reading past the end.
        return Query("select count(*) from " + table).at(0).at(0);
    }

    std::vector<std::string> ErrorLines() {
        std::vector<std::string> lines;
        for (const auto& line : LogLines()) {
            // A line with "Error" anywhere counts, so the checks that expect none cover read,
            // update and query errors alike.
            if (line.find("Error") != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    std::unique_ptr<TThreadDB> db_;
};

TEST_F(LegacyImportTest, CopiesEveryTableWithItsIdsAndTypedValues) {
    WriteOldDatabase();
    StartService();

    // "2000,2001" was quoted in the export, so its comma stays inside the field.
    EXPECT_EQ(Query("select allowedsipid, sipextension from allowedextensions order by 1"),
              (Table{{"0", "1000"}, {"4", "2000,2001"}}));
    // Doubled quotes become one, a quoted CRLF stays in the value, and empty fields become null,
    // shown as "" by Rows but null by typeof. axlphonename, which has no column in the export,
    // stays null.
    EXPECT_EQ(
        Query("select ciscophoneid, phonename, phoneip, phoneuser, phonepassword, "
              "phoneextension, phonevolume, typeof(phoneuser), typeof(phonevolume), "
              "typeof(axlphonename) from ciscophone order by 1"),
        (Table{{"3", "Lobby \"East\"", "10.0.0.3", "admin", "pa,ss", "1003", "50", "text",
                "integer", "null"},
               {"7", "Desk\r\nline two", "10.0.0.7", "", "", "", "", "null", "null", "null"}}));
    // The export has no RecordID, so the rows are numbered from 0 while ciscophonezoneid keeps 5
    // and 9.
    EXPECT_EQ(Query("select RecordID, ciscophonezoneid, ciscozoneid, ciscophoneid "
                    "from ciscophonezone order by 1"),
              (Table{{"0", "5", "0", "3"}, {"1", "9", "2", "7"}}));
    EXPECT_EQ(
        Query("select ciscozoneid, zonename, multicastaddress, multicastport, interface, "
              "ttl, volume, typeof(multicastport) from ciscozone order by 1"),
        (Table{{"0", "All Call", "239.1.1.1", "20480", "0.0.0.0", "1", "50", "integer"},
               {"2", "Warehouse, North", "239.1.1.2", "20482", "10.0.0.1", "4", "80", "integer"}}));
    // "True", "false", "FALSE" and "1" become the integers 1, 0, 0 and 1. An empty sipserverip is
    // null, and zoneid is taken from the first export column.
    EXPECT_EQ(Query("select localsipid, sipextension, sippassword, usedefaultserver, "
                    "sipserverip, sipserverport, siplocalport, playconnectsoundfile, "
                    "connectsoundfile, zoneid, typeof(usedefaultserver), typeof(sipserverip) "
                    "from localsip order by 1"),
              (Table{{"1", "5001", "secret", "1", "", "", "5061", "0", "", "0", "integer", "null"},
                     {"3", "5003", "p\"w", "0", "10.0.0.9", "5060", "5063", "1",
                      "C:\\sounds\\chime.wav", "2", "integer", "text"}}));
    EXPECT_EQ(Query("select extensionid, sipextension, sippassword, usedefaultsipserver, "
                    "sipserverip, sipserverport, sipserverpassword, siplocalport "
                    "from siplocaloutext"),
              (Table{{"2", "6001", "pw", "0", "10.0.0.9", "5060", "srv", "5070"}}));
    EXPECT_EQ(Query("select zoneid, zonename, enabled, sipcode, typeof(sipcode) "
                    "from zone order by 1"),
              (Table{{"1", "Front", "1", "11", "text"}, {"4", "Back\nOffice", "0", "", "null"}}));
    EXPECT_EQ(Query("select RecordID, zoneid, playername from zoneplayer order by 1"),
              (Table{{"0", "1", "player-a"}, {"1", "4", "player-b"}}));
    EXPECT_THAT(ErrorLines(), IsEmpty());
}

TEST_F(LegacyImportTest, UnreadableTablesAreLoggedAndTheOthersStillCopied) {
    WriteOldDatabase();
    fs::remove(DataDir() / "allowedextensions.csv");
    WriteExport("ciscozone",
                "ciscozoneid,zonename,multicastaddress,multicastport,interface,ttl,volume\n"
                "0,\"All Call,239.1.1.1,20480,0.0.0.0,1,50\n");
    // The export lacks the sippassword column, so the whole localsip table is refused, not filled
    // with nulls.
    WriteExport("localsip", "localsipid,sipextension\n1,5001\n");
    StartService();

    EXPECT_EQ(Count("allowedextensions"), "0");
    EXPECT_EQ(Count("ciscozone"), "0");
    EXPECT_EQ(Count("localsip"), "0");
    EXPECT_EQ(Count("ciscophone"), "2");
    EXPECT_EQ(Count("ciscophonezone"), "2");
    EXPECT_EQ(Count("siplocaloutext"), "1");
    EXPECT_EQ(Count("zone"), "2");
    EXPECT_EQ(Count("zoneplayer"), "2");
    EXPECT_THAT(LogLinesContaining("Error reading "),
                ElementsAre(HasSubstr("Error reading allowedextensions table: cannot open "
                                      "allowedextensions.csv: No such file or directory"),
                            HasSubstr("Error reading ciscozone table: ciscozone.csv line 2: "
                                      "quoted field is not closed"),
                            HasSubstr("Error reading localsip table: localsip.csv has no column "
                                      "sippassword")));
    // Each failed read also logs the select run on that export, naming its column list, in the
    // same table order as the read errors.
    EXPECT_THAT(LogLinesContaining("Error running qry: "),
                ElementsAre(HasSubstr("Error running qry: select allowedsipid,sipextension from "
                                      "allowedextensions: cannot open"),
                            HasSubstr("from ciscozone: "), HasSubstr("from localsip: ")));
}

TEST_F(LegacyImportTest, AFieldOfTheWrongTypeFailsOnlyItsRow) {
    // Data rows count from 1 after the header. 'loud' and '3.5' are not integers, 99999999999 is
    // out of range and ' 7' is refused for its space, while '-3' passes; only rows 1 and 6 remain.
    WriteExport("ciscophone",
                "ciscophoneid,phonename,phoneip,phoneuser,phonepassword,phoneextension,"
                "phonevolume\n"
                "1,a,10.0.0.1,,,,50\n"
                "2,b,10.0.0.2,,,,loud\n"
                "3.5,c,10.0.0.3,,,,50\n"
                "4,d,10.0.0.4,,,,99999999999\n"
                "5,e,10.0.0.5,,,, 7\n"
                "6,f,10.0.0.6,,,,-3\n");
    // "yes" is not an accepted boolean spelling, so zone row 1 fails while "0" passes.
    WriteExport("zone", "zoneid,zonename,enabled,sipcode\n1,a,yes,\n2,b,0,\n");
    StartService();

    EXPECT_EQ(Query("select ciscophoneid, phonevolume from ciscophone order by 1"),
              (Table{{"1", "50"}, {"6", "-3"}}));
    EXPECT_EQ(Query("select zoneid from zone"), (Table{{"2"}}));
    EXPECT_THAT(
        LogLinesContaining("Error updating "),
        ElementsAre(
            HasSubstr("Error updating ciscophone table: row 2: phonevolume: 'loud' is not an "
                      "integer"),
            HasSubstr("Error updating ciscophone table: row 3: ciscophoneid: '3.5' is not an "
                      "integer"),
            HasSubstr("Error updating ciscophone table: row 4: phonevolume: '99999999999' is "
                      "out of range"),
            HasSubstr("Error updating ciscophone table: row 5: phonevolume: ' 7' is not an "
                      "integer"),
            HasSubstr("Error updating zone table: row 1: enabled: 'yes' is not a boolean")));
}

TEST_F(LegacyImportTest, ARowTheNewDatabaseRefusesIsLoggedNotDroppedInSilence) {
    // Row 2 repeats sipextension 1000 and hits the UNIQUE constraint, while row 3 is still copied.
    WriteExport("allowedextensions", "allowedsipid,sipextension\n0,1000\n1,1000\n2,3000\n");
    // The empty zonename becomes null and hits zonename's NOT NULL constraint.
    WriteExport("ciscozone",
                "ciscozoneid,zonename,multicastaddress,multicastport,interface,ttl,volume\n"
                "0,,239.1.1.1,20480,0.0.0.0,1,50\n");
    StartService();

    EXPECT_EQ(Query("select allowedsipid, sipextension from allowedextensions order by 1"),
              (Table{{"0", "1000"}, {"2", "3000"}}));
    EXPECT_EQ(Count("ciscozone"), "0");
    EXPECT_THAT(
        LogLinesContaining("Error updating "),
        ElementsAre(HasSubstr("Error updating allowedextensions table: row 2: UNIQUE constraint"),
                    HasSubstr("Error updating ciscozone table: row 1: NOT NULL constraint")));
}

// A failure that is no refusal of one row ends the table's one transaction: the table stays as
// empty as it was, not half copied, and the other tables are copied all the same.
TEST_F(LegacyImportTest, AFailureInTheMiddleOfATableCopiesNoneOfItsRows) {
    WriteOldDatabase();
    WriteExport("allowedextensions", "allowedsipid,sipextension\n0,1000\n1,2000\n2,3000\n");
    // The database is created without the import here, so the trigger can be added before any row
    // is copied.
    InitDatabase();
    ASSERT_TRUE(DatabaseCreated);
    {
        TThreadDB setup(*GlobalSession());
        Exec(setup,
             "create trigger failsecond before insert on allowedextensions when "
             "NEW.allowedsipid=1 begin select raise(abort, 'disk gave up'); end");
    }
    // The insert of allowedsipid 1 fails in the trigger after row 0 went in, yet the table is
    // expected to end up empty.
    ImportLegacyData();
    db_ = std::make_unique<TThreadDB>();

    EXPECT_EQ(Count("allowedextensions"), "0");
    EXPECT_EQ(Count("ciscophone"), "2");
    EXPECT_EQ(Count("zoneplayer"), "2");
    // One message is logged for the whole table, carrying the trigger's text, not one per row.
    EXPECT_THAT(LogLinesContaining("Error updating "),
                ElementsAre(HasSubstr("Error updating allowedextensions table: disk gave up; "
                                      "none of its rows was copied")));
}

TEST_F(LegacyImportTest, ASecondStartDoesNotImportAgain) {
    WriteOldDatabase();
    StartService();
    // ASSERT stops the test here, so the restart part never runs on a failed first import.
    ASSERT_EQ(Count("ciscophone"), "2");
    StopService();

    // The second start finds the database, so the import is skipped and the counts stay at 2
    // rather than doubling.
    StartService();
    EXPECT_FALSE(DatabaseCreated);
    EXPECT_EQ(Count("ciscophone"), "2");
    EXPECT_EQ(Count("ciscophonezone"), "2");
    EXPECT_THAT(ErrorLines(), IsEmpty());
}

TEST_F(LegacyImportTest, NewRowsNeverReuseImportedIds) {
    WriteOldDatabase();
    StartService();

    Exec(*db_,
         "insert into ciscophone(ciscophoneid, phonename, phoneip) "
         "values (" +
             NextIdentity("ciscophone", "ciscophoneid") + ", 'new', '10.0.0.99')");
    Exec(*db_,
         "insert into ciscophonezone(RecordID, ciscophonezoneid, "
         "ciscozoneid, ciscophoneid) values (" +
             NextIdentity("ciscophonezone", "RecordID") + ", " +
             NextIdentity("ciscophonezone", "ciscophonezoneid") + ", 2, 8)");
    Exec(*db_, "insert into zone(zoneid, zonename) values (" + NextIdentity("zone", "zoneid") +
                   ", 'new')");

    // Imported ciscophone ids are 3 and 7, giving 8.
    EXPECT_EQ(Query("select ciscophoneid from ciscophone where phonename='new'"), (Table{{"8"}}));
    // RecordIDs 0, 1 and ciscophonezoneids 5, 9 were imported, giving 2 and 10.
    EXPECT_EQ(Query("select RecordID, ciscophonezoneid from ciscophonezone where ciscophoneid=8"),
              (Table{{"2", "10"}}));
    // Imported zone ids 1 and 4 give 5.
    EXPECT_EQ(Query("select zoneid from zone where zonename='new'"), (Table{{"5"}}));
}

TEST_F(LegacyImportTest, WithoutAnOldDatabaseNothingHappens) {
    StartService();

    EXPECT_TRUE(DatabaseCreated);
    // Without exports, no temp-dbi folder is made and no error is logged.
    EXPECT_FALSE(fs::exists(Dir() / "temp-dbi"));
    EXPECT_EQ(Count("ciscophone"), "0");
    EXPECT_THAT(ErrorLines(), IsEmpty());
}

TEST_F(LegacyImportTest, PreparesTheOldEnginesPrivateFolderAndSessionNumber) {
    WriteOldDatabase();
    InitDatabase();
    const int counterBefore = SessionCounter;
    // With exports present, the import is expected to create temp-dbi, raise SessionCounter by
    // exactly one and log nothing about AccountSession.
    ImportLegacyData();

    struct stat info {};
    ASSERT_EQ(::stat((Dir() / "temp-dbi").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Masking with 0777 keeps only the permission bits, which must leave the folder to its owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(SessionCounter, counterBefore + 1);
    EXPECT_THAT(LogLinesContaining("AccountSession"), IsEmpty());
}

TEST_F(LegacyImportTest, AStoppingServiceReadsNoTable) {
    WriteOldDatabase();
    // zone.csv is removed so that any attempt to read it would log an error; no error line shows
    // that no table was read.
    fs::remove(DataDir() / "zone.csv");
    InitDatabase();
    // ServiceStopping is non-zero only during the import and is cleared before db_ opens, so the
    // queries afterwards run normally.
    ServiceStopping = -1;
    ImportLegacyData();
    ServiceStopping = 0;
    db_ = std::make_unique<TThreadDB>();

    // Each table in the exports is expected to stay empty.
    for (const auto& [table, content] : OldDatabase()) {
        EXPECT_EQ(Count(table), "0") << table;
    }
    EXPECT_THAT(ErrorLines(), IsEmpty());
}

}  // namespace
}  // namespace zentrana::test
