#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "service/storage/databasecheck.h"
#include "tests/storage/storagefixture.h"
#include "tests/support/tempdir.h"

namespace zentrana::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct ExpectedColumn {
    std::string name;
    std::string type;
    bool notNull;
};

// constraints holds exact pieces of the CREATE TABLE text, quotes included, so a renamed or
// requoted constraint fails the check.
struct ExpectedTable {
    std::string name;
    std::vector<ExpectedColumn> columns;
    std::vector<std::string> constraints;
};

// Being a function-local static, the list is built once, on first use.
const std::vector<ExpectedTable>& ExpectedTables() {
    static const std::vector<ExpectedTable> tables = {
        {"allowedextensions",
         {{"allowedsipid", "INTEGER", true}, {"sipextension", "VARCHAR(250)", true}},
         {R"(CONSTRAINT "PrimaryKey" PRIMARY KEY ("sipextension"))",
          R"(CONSTRAINT "UniqExt" UNIQUE ("sipextension"))"}},
        {"ciscophone",
         {{"ciscophoneid", "INTEGER", false},
          {"phonename", "VARCHAR(100)", false},
          {"phoneip", "VARCHAR(100)", false},
          {"phoneuser", "VARCHAR(100)", false},
          {"phonepassword", "VARCHAR(100)", false},
          {"phoneextension", "VARCHAR(10)", false},
          {"axlphonename", "VARCHAR(100)", false},
          {"axlphonedesc", "VARCHAR(255)", false},
          {"axlipaddress", "VARCHAR(50)", false},
          {"phonevolume", "INTEGER", false}},
         {R"(CONSTRAINT "PrimaryKey" PRIMARY KEY ("ciscophoneid"))",
          R"(CONSTRAINT "uniquephonename" UNIQUE ("phonename"))",
          R"(CONSTRAINT "uniquephoneip" UNIQUE ("phoneip"))"}},
        {"ciscocm",
         {{"ciscocmid", "INTEGER", false},
          {"ipaddress", "VARCHAR(100)", false},
          {"axlport", "INTEGER", true},
          {"username", "VARCHAR(100)", false},
          {"password", "VARCHAR(100)", false}},
         {R"(CONSTRAINT "PrimaryKey" PRIMARY KEY ("ciscocmid"))",
          R"(CONSTRAINT "ipaddress" UNIQUE ("ipaddress"))"}},
        {"ciscophonezone",
         {{"RecordID", "INTEGER", false},
          {"ciscophonezoneid", "INTEGER", false},
          {"ciscozoneid", "INTEGER", false},
          {"ciscophoneid", "INTEGER", false}},
         {R"(CONSTRAINT "PrimaryKey" PRIMARY KEY ("RecordID"))"}},
        {"ciscozone",
         {{"ciscozoneid", "INTEGER", false},
          {"zonename", "VARCHAR(200)", true},
          {"multicastaddress", "VARCHAR(20)", true},
          {"multicastport", "INTEGER", true},
          {"interface", "VARCHAR(20)", true},
          {"ttl", "INTEGER", true},
          {"volume", "INTEGER", true}},
         {R"(CONSTRAINT "PrimaryKey" PRIMARY KEY ("ciscozoneid"))",
          R"(CONSTRAINT "unique_name" UNIQUE ("zonename"))"}},
        {"localsip",
         {{"localsipid", "INTEGER", true},
          {"sipextension", "VARCHAR(100)", true},
          {"sippassword", "VARCHAR(80)", false},
          {"usedefaultserver", "BOOLEAN", true},
          {"sipserverip", "VARCHAR(80)", false},
          {"sipserverport", "INTEGER", false},
          {"siplocalport", "INTEGER", false},
          {"playconnectsoundfile", "BOOLEAN", false},
          {"connectsoundfile", "VARCHAR(250)", false},
          {"zoneid", "INTEGER", false}},
         {R"(CONSTRAINT "PrimaryKey" PRIMARY KEY ("localsipid"))",
          R"(CONSTRAINT "idx_sipextension" UNIQUE ("sipextension"))",
          R"(CONSTRAINT "idx_siplocalport" UNIQUE ("siplocalport"))"}},
        {"siplocaloutext",
         {{"extensionid", "INTEGER", true},
          {"sipextension", "VARCHAR(100)", true},
          {"sippassword", "VARCHAR(100)", false},
          {"usedefaultsipserver", "BOOLEAN", true},
          {"sipserverip", "VARCHAR(100)", false},
          {"sipserverport", "INTEGER", false},
          {"sipserverpassword", "VARCHAR(100)", false},
          {"siplocalport", "INTEGER", false}},
         {R"(CONSTRAINT "PrimaryKey" PRIMARY KEY ("sipextension"))"}},
        {"zone",
         {{"zoneid", "INTEGER", true},
          {"zonename", "VARCHAR(250)", true},
          {"enabled", "BOOLEAN", false},
          {"sipcode", "VARCHAR(10)", false}},
         {R"(CONSTRAINT "PrimaryKey" PRIMARY KEY ("zoneid"))",
          R"(CONSTRAINT "Unique" UNIQUE ("zonename"))"}},
        {"zoneplayer",
         {{"RecordID", "INTEGER", false},
          {"zoneid", "INTEGER", false},
          {"playername", "VARCHAR(80)", false}},
         {R"(CONSTRAINT "PrimaryKey" PRIMARY KEY ("RecordID"))",
          R"(CONSTRAINT "Unique" UNIQUE ("zoneid","playername"))"}},
        {"adpaging",
         {{"adpagingid", "INTEGER", false},
          {"extension", "VARCHAR(100)", false},
          {"device", "VARCHAR(100)", false},
          {"zoneid", "INTEGER", false}},
         {R"(CONSTRAINT "PrimaryKey" PRIMARY KEY ("adpagingid"))"}},
    };
    return tables;
}

unsigned PermissionBits(const fs::path& path) {
    // If stat fails, the expectation reports it and the zeroed info makes the result 0.
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits, so a directory compares equal to 0700.
    return info.st_mode & 07777;
}

using InitDatabaseTest = StorageTest;

TEST_F(InitDatabaseTest, FreshStartCreatesEveryTableAsLaidOut) {
    InitDatabase();
    EXPECT_TRUE(DatabaseCreated);
    // InitDatabase also makes a temp folder next to the database.
    EXPECT_TRUE(fs::is_directory(Dir() / "temp"));
    TThreadDB db;

    for (const auto& table : ExpectedTables()) {
        SCOPED_TRACE(table.name);
        std::vector<std::vector<std::string>> expectedColumns;
        for (const auto& column : table.columns) {
            expectedColumns.push_back({column.name, column.type, column.notNull ? "1" : "0"});
        }
        // Comparing whole rows checks the column order and declared types, not only that the
        // columns exist.
        EXPECT_EQ(
            Rows(db, "SELECT name, type, \"notnull\" FROM pragma_table_info('" + table.name + "')"),
            expectedColumns);

        const auto sql = Rows(
            db, "SELECT sql FROM sqlite_master WHERE type='table' AND name='" + table.name + "'");
        ASSERT_EQ(sql.size(), 1u);
        // The table name must appear quoted right after CREATE TABLE.
        EXPECT_THAT(sql[0][0], HasSubstr("CREATE TABLE \"" + table.name + "\""));
        for (const auto& constraint : table.constraints) {
            EXPECT_THAT(sql[0][0], HasSubstr(constraint));
        }
    }
    // A clean first start is expected to write no log line at all.
    EXPECT_THAT(LogLines(), IsEmpty());
}

TEST_F(InitDatabaseTest, SecondStartKeepsTheDataAndCreatesNothing) {
    InitDatabase();
    {
        TThreadDB db;
        Exec(db, "insert into zone(zoneid,zonename) values (" + NextIdentity("zone", "zoneid") +
                     ",'Lobby')");
    }
    // Closing the shared database lets the second InitDatabase open the existing file as a restart
    // would.
    FreeGlobalDatabase();

    InitDatabase();
    // DatabaseCreated is false once the file already existed; the legacy-import tests skip the
    // import on this flag.
    EXPECT_FALSE(DatabaseCreated);
    TThreadDB db;
    EXPECT_EQ(Rows(db, "select zoneid, zonename from zone"),
              (std::vector<std::vector<std::string>>{{"0", "Lobby"}}));
    EXPECT_THAT(LogLines(), IsEmpty());
}

TEST_F(InitDatabaseTest, OldCiscoPhoneTableGainsTheAxlColumns) {
    // The prepared file holds ciscophone in an older layout without the axl columns, plus one row
    // with id 5.
    PrepareOldDatabase(Dir(), R"(
        CREATE TABLE "ciscophone" ("ciscophoneid" INTEGER, "phonename" VARCHAR(100),
            "phoneip" VARCHAR(100), "phoneuser" VARCHAR(100), "phonepassword" VARCHAR(100),
            "phoneextension" VARCHAR(10), "phonevolume" INTEGER,
            CONSTRAINT "PrimaryKey" PRIMARY KEY ("ciscophoneid"));
        INSERT INTO ciscophone (ciscophoneid, phonename, phoneip) VALUES (5, 'SEP1', '10.0.0.5');
    )");

    InitDatabase();

    EXPECT_FALSE(DatabaseCreated);
    TThreadDB db;
    // An upgraded table gets axlipaddress as VARCHAR(255), whereas a freshly created one declares
    // it VARCHAR(50).
    EXPECT_EQ(
        Rows(db, "SELECT name, type FROM pragma_table_info('ciscophone') WHERE name LIKE 'axl%'"),
        (std::vector<std::vector<std::string>>{{"axlphonename", "VARCHAR(100)"},
                                               {"axlphonedesc", "VARCHAR(255)"},
                                               {"axlipaddress", "VARCHAR(255)"}}));
    EXPECT_EQ(Rows(db, "select ciscophoneid, phonename from ciscophone"),
              (std::vector<std::vector<std::string>>{{"5", "SEP1"}}));
    // The identity of a table that existed before goes on after its largest value.
    Exec(db, "insert into ciscophone(ciscophoneid, phonename) values (" +
                 NextIdentity("ciscophone", "ciscophoneid") + ", 'SEP2')");
    // The largest existing id is 5, so the next value is 6.
    EXPECT_EQ(Rows(db, "select ciscophoneid from ciscophone where phonename='SEP2'"),
              (std::vector<std::vector<std::string>>{{"6"}}));
    // The other tables were missing and are created, the page history's two among them.
    EXPECT_EQ(Rows(db, "select count(*) from sqlite_master where type='table'"),
              (std::vector<std::vector<std::string>>{{"13"}}));
}

TEST_F(InitDatabaseTest, FailuresAreLoggedAndTheOtherTablesStillCreated) {
    // A view takes the name of a table, so creating that table fails.
    PrepareOldDatabase(Dir(), "CREATE VIEW zone AS SELECT 1 AS zoneid;");

    InitDatabase();

    // Exactly one error is logged for zone, carrying SQLite's "already exists"; zoneplayer
    // existing afterwards shows that one failed table does not stop the others.
    EXPECT_THAT(LogLinesContaining("Error creating zone table: "),
                ElementsAre(HasSubstr("already exists")));
    TThreadDB db;
    EXPECT_EQ(Rows(db, "select name from sqlite_master where type='table' and name='zoneplayer'"),
              (std::vector<std::vector<std::string>>{{"zoneplayer"}}));
}

TEST_F(InitDatabaseTest, TempFolderIsEmptiedAtStart) {
    // Both a file with an extension and one without are put in temp, and both must be gone after
    // start.
    fs::create_directories(Dir() / "temp" / "sub");
    WriteWholeFile(Dir() / "temp" / "left.tmp", "x");
    WriteWholeFile(Dir() / "temp" / "noextension", "x");

    InitDatabase();

    EXPECT_FALSE(fs::exists(Dir() / "temp" / "left.tmp"));
    EXPECT_FALSE(fs::exists(Dir() / "temp" / "noextension"));
}

TEST_F(InitDatabaseTest, DatabaseFilesAreReadableByTheServiceUserOnly) {
    InitDatabase();
    TThreadDB db;  // keeps the -wal file open

    // 0700 on the folder and 0600 on the files leave group and others no access.
    EXPECT_EQ(PermissionBits(Dir() / "data-uni"), 0700u);
    EXPECT_EQ(PermissionBits(DatabaseFile()), 0600u);
    const fs::path wal = DatabaseFile().string() + "-wal";
    // The write-ahead log file must exist for its own mode to be checked.
    ASSERT_TRUE(fs::exists(wal));
    EXPECT_EQ(PermissionBits(wal), 0600u);
}

TEST_F(InitDatabaseTest, SameAllowedExtensionTwiceIsRefused) {
    InitDatabase();
    TThreadDB db;
    // The statement text is built once and run twice.
    const std::string insert =
        "insert into allowedextensions(allowedsipid, sipextension) values (" +
        NextIdentity("allowedextensions", "allowedsipid") + ", '2001')";

    Exec(db, insert);
    DbQuery again(insert);
    try {
        // DBRunCommand is called directly so the DbError reaches this catch; it must be a
        // constraint failure that leaves only the first row.
        db.DBRunCommand(again);
        ADD_FAILURE() << "stored twice";
    } catch (const DbError& error) {
        EXPECT_TRUE(error.IsConstraint()) << error.what();
    }
    EXPECT_EQ(Rows(db, "select allowedsipid, sipextension from allowedextensions"),
              (std::vector<std::vector<std::string>>{{"0", "2001"}}));
}

TEST_F(InitDatabaseTest, DamagedDatabaseFileIsRefusedAndLeftAsItIs) {
    fs::create_directories(Dir() / "data-uni");
    // 4096 bytes of 'x' carry no SQLite header, so opening is expected to fail with "not a
    // database".
    const std::string damaged(4096, 'x');
    WriteWholeFile(DatabaseFile(), damaged);

    try {
        InitDatabase();
        ADD_FAILURE() << "a damaged database was taken";
    } catch (const BrokenDatabase& error) {
        // The error names the file path.
        EXPECT_THAT(error.what(), HasSubstr(DatabaseFile().string() + " cannot be used: "));
        EXPECT_THAT(error.what(), HasSubstr("not a database"));
    }
    EXPECT_FALSE(DatabaseCreated);
    // The refused file must stay byte for byte as it was, and no -wal file may be created beside
    // it.
    EXPECT_EQ(ReadWholeFile(DatabaseFile()), damaged);
    EXPECT_FALSE(fs::exists(DatabaseFile().string() + "-wal"));
}

}  // namespace
}  // namespace zentrana::test
