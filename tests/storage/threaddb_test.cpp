#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/storage/storagefixture.h"

namespace zentrana::test {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Table = std::vector<std::vector<std::string>>;

class ThreadDBTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        InitDatabase();
    }

    static DbQuery PhoneInsert(const std::string& name, const std::string& ip) {
        DbQuery query("insert into ciscophone(ciscophoneid, phonename, phoneip) values (" +
                      NextIdentity("ciscophone", "ciscophoneid") + ", :phonename, :phoneip)");
        query.SetParam("phonename", name);
        query.SetParam("phoneip", ip);
        return query;
    }
};

int SessionNumber(const std::string& name) {
    const std::string prefix = "ZTAccountSession";
    EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
    return std::stoi(name.substr(prefix.size()));
}

TEST_F(ThreadDBTest, SessionsAreNumberedOneAfterTheOther) {
    TThreadDB first;
    TThreadDB second;
    EXPECT_EQ(SessionNumber(second.SessionName()), SessionNumber(first.SessionName()) + 1);
    EXPECT_EQ(first.DatabaseName(), "zt" + first.SessionName());
    EXPECT_EQ(second.DatabaseName(), "zt" + second.SessionName());
}

TEST_F(ThreadDBTest, FailedQueryIsLoggedOnceAfterTheRetryWithoutPasswords) {
    TThreadDB db;
    DbQuery query("select * from nosuchtable where a=:phoneuser and b=:PhonePassword and c=:n");
    query.SetParam("phoneuser", "bob");
    query.SetParam("PhonePassword", "s3cr3t");
    query.SetParam("n", std::int64_t{5});

    EXPECT_FALSE(db.DBRunQuery(query));

    EXPECT_THAT(LogLinesContaining("Error running qry: "),
                ElementsAre(EndsWith("Error running qry: " + query.Sql() +
                                     ": no such table: nosuchtable")));
    EXPECT_THAT(LogLinesContaining("SQL Param["),
                ElementsAre(EndsWith("SQL Param[0]=bob"), EndsWith("SQL Param[1]=********"),
                            EndsWith("SQL Param[2]=5")));
    EXPECT_THAT(LogLinesContaining("s3cr3t"), IsEmpty());
}

TEST_F(ThreadDBTest, FailedQueryFormLogsItsSqlAndNoParameters) {
    TThreadDB db;
    DbQuery query;
    query.SetParam("password", "s3cr3t");

    EXPECT_FALSE(db.DBRunQuery(query, "select broken from"));

    EXPECT_THAT(LogLinesContaining("Error running qry: "),
                ElementsAre(HasSubstr("Error running qry: select broken from: ")));
    EXPECT_THAT(LogLinesContaining("SQL Param["), IsEmpty());
}

TEST_F(ThreadDBTest, QueryReturnsTypedValuesAndBindsParametersByName) {
    TThreadDB db;
    DbQuery query("select :Number as Number, :text as Text, :unset as Unset, 2.5 as Real");
    query.SetParam("number", std::int64_t{1} << 40);
    query.SetParam("TEXT", "it's");
    query.SetParam("ignored", "no such parameter in the SQL");

    ASSERT_TRUE(db.DBRunQuery(query));

    ASSERT_EQ(query.RowCount(), 1u);
    EXPECT_EQ(query.Field("number"), DbValue(std::int64_t{1} << 40));
    EXPECT_EQ(query.Field("TEXT"), DbValue(std::string("it's")));
    EXPECT_TRUE(query.IsNull("unset"));
    EXPECT_EQ(query.Field("real"), DbValue(2.5));
}

TEST_F(ThreadDBTest, RefusedChangeIsLoggedRolledBackAndReported) {
    TThreadDB db;
    DbQuery first = PhoneInsert("SEP1", "10.0.0.1");
    ASSERT_EQ(db.DBRunCommand(first), DbResult::Ok);

    // The first statement would succeed on its own; the transaction takes it back.
    DbQuery both(
        "insert into ciscophone(ciscophoneid, phonename) values (100, 'SEP2'); "
        "insert into ciscophone(ciscophoneid, phonename) values (101, 'SEP1');");
    EXPECT_EQ(db.DBRunCommand(both), DbResult::ConstraintViolation);

    EXPECT_THAT(
        LogLinesContaining("Database Error: "),
        ElementsAre(EndsWith("Database Error: UNIQUE constraint failed: ciscophone.phonename")));
    EXPECT_EQ(Rows(db, "select ciscophoneid, phonename from ciscophone"), (Table{{"0", "SEP1"}}));
    // The connection is usable afterwards: no transaction was left open.
    DbQuery next = PhoneInsert("SEP3", "10.0.0.3");
    EXPECT_EQ(db.DBRunCommand(next), DbResult::Ok);
}

TEST_F(ThreadDBTest, OtherFailuresAreReportedAsFailed) {
    TThreadDB db;
    EXPECT_EQ(db.DBRunCommand("update nosuchtable set a=1"), DbResult::Failed);
    EXPECT_THAT(LogLinesContaining("Database Error: "),
                ElementsAre(HasSubstr("no such table: nosuchtable")));
}

TEST_F(ThreadDBTest, CommandWithoutTransactionThrows) {
    TThreadDB db;
    DbQuery query;
    db.DBRunCommand(query, "insert into zone(zoneid, zonename) values (0, 'Lobby')");
    EXPECT_EQ(Rows(db, "select zonename from zone"), (Table{{"Lobby"}}));
    EXPECT_THROW(db.DBRunCommand(query, "insert into zone(zoneid, zonename) values (1, 'Lobby')"),
                 DbError);
}

TEST_F(ThreadDBTest, NothingRunsOnceTheServiceIsStopping) {
    TThreadDB db;
    ServiceStopping = -1;

    DbQuery query("select * from ciscophone");
    EXPECT_TRUE(db.DBRunQuery(query));
    EXPECT_TRUE(query.Eof());
    DbQuery listing;
    EXPECT_TRUE(db.DBRunQuery(listing, "select * from nosuchtable"));
    EXPECT_TRUE(listing.Eof());
    DbQuery insert = PhoneInsert("SEP1", "10.0.0.1");
    EXPECT_EQ(db.DBRunCommand(insert), DbResult::NotRun);
    EXPECT_EQ(db.DBRunCommand("insert into zone(zoneid, zonename) values (0, 'Lobby')"),
              DbResult::NotRun);

    ServiceStopping = 0;
    EXPECT_EQ(Rows(db, "select count(*) from ciscophone union all select count(*) from zone"),
              (Table{{"0"}, {"0"}}));
    EXPECT_THAT(LogLines(), IsEmpty());
}

TEST_F(ThreadDBTest, DuplicateChecksCompareBoundValues) {
    TThreadDB db;
    ASSERT_EQ(db.DBRunCommand("insert into ciscocm(ciscocmid, ipaddress, axlport) values (0, "
                              "'10.0.0.1', 8443)"),
              DbResult::Ok);

    EXPECT_TRUE(db.DBDuplicateCheck("ciscocm", "ipaddress", "10.0.0.1"));
    EXPECT_FALSE(db.DBDuplicateCheck("ciscocm", "ipaddress", "10.0.0.2"));
    EXPECT_FALSE(db.DBDuplicateCheck("ciscocm", "ipaddress", "x' or '1'='1"));
    EXPECT_TRUE(db.DBDuplicateIntCheck("ciscocm", "axlport", 8443));
    EXPECT_FALSE(db.DBDuplicateIntCheck("ciscocm", "axlport", 443));
    EXPECT_THROW(db.DBDuplicateCheck("nosuchtable", "a", "1"), DbError);
}

TEST_F(ThreadDBTest, WritersOnSeveralThreadsGetDistinctIdentities) {
    constexpr int kThreads = 2;
    constexpr int kRowsEach = 20;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            TThreadDB db;
            for (int i = 0; i < kRowsEach; ++i) {
                DbQuery insert = PhoneInsert("SEP" + std::to_string(t) + "-" + std::to_string(i),
                                             "10.0." + std::to_string(t) + "." + std::to_string(i));
                EXPECT_EQ(db.DBRunCommand(insert), DbResult::Ok);
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }

    TThreadDB db;
    std::set<std::string> ids;
    for (const auto& row : Rows(db, "select ciscophoneid from ciscophone")) {
        ids.insert(row[0]);
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kRowsEach));
    EXPECT_EQ(*ids.begin(), "0");
}

// No database file: InitDatabase has not run.
using UnconnectedThreadDBTest = StorageTest;

TEST_F(UnconnectedThreadDBTest, EveryOperationFailsAndIsLogged) {
    TThreadDB db;
    EXPECT_THAT(LogLinesContaining("ERROR: Unable to initialize thread database object: "),
                ElementsAre(HasSubstr("unable to open database file")));

    DbQuery query("select 1");
    EXPECT_FALSE(db.DBRunQuery(query));
    EXPECT_THAT(LogLinesContaining("Error running qry: select 1: "), testing::SizeIs(1));

    DbQuery command("delete from zone");
    EXPECT_EQ(db.DBRunCommand(command), DbResult::Failed);
    EXPECT_THAT(LogLinesContaining("Database Error Starting Transaction: "), testing::SizeIs(1));

    EXPECT_THROW(db.DBRunCommand("delete from zone"), DbError);
    EXPECT_THROW(db.DBDuplicateCheck("zone", "zonename", "x"), DbError);
    EXPECT_FALSE(std::filesystem::exists(DatabaseFile()));
}

}  // namespace
}  // namespace zentrana::test
