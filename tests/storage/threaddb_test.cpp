/*
 * Tests the per-thread database connection over a database created by InitDatabase, and once
 * without one. The tests cover session numbering, the logging of failed statements with password
 * parameters masked, typed results with parameter names matched regardless of case, and rollback
 * of a refused multi-statement command. They also cover telling constraint refusals from other
 * errors, refusing all work while ServiceStopping is set, distinct identities from concurrent
 * writers, and failure when no database file exists. PhoneInsert splices the next identity into
 * the statement as SQL text and binds the phone values by name.
 */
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

class ThreadDBTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        InitDatabase();
    }

    // NextIdentity yields SQL text placed inside the statement. The tests show the first phone
    // stored this way gets identity 0.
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
    // rfind with position 0 can only match at the start, so this checks the prefix. The digits
    // after it are parsed as the number, and stoi throws when there are none.
    EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
    return std::stoi(name.substr(prefix.size()));
}

TEST_F(ThreadDBTest, SessionsAreNumberedOneAfterTheOther) {
    TThreadDB first;
    TThreadDB second;
    // Each new connection takes the next session number, and its database name is "zt" followed by
    // the session name.
    EXPECT_EQ(SessionNumber(second.SessionName()), SessionNumber(first.SessionName()) + 1);
    EXPECT_EQ(first.DatabaseName(), "zt" + first.SessionName());
    EXPECT_EQ(second.DatabaseName(), "zt" + second.SessionName());
}

TEST_F(ThreadDBTest, FailedQueryIsLoggedOnceAfterTheRetryWithoutPasswords) {
    TThreadDB db;
    // The parameter named PhonePassword is the one that must be masked. The test expects its value
    // to reach neither the error text nor the log.
    DbQuery query("select * from nosuchtable where a=:phoneuser and b=:PhonePassword and c=:n");
    query.SetParam("phoneuser", "bob");
    query.SetParam("PhonePassword", "s3cr3t");
    query.SetParam("n", std::int64_t{5});

    try {
        db.DBRunQuery(query);
        ADD_FAILURE() << "the query ran";
    } catch (const DbError& error) {
        // The error names the statement but none of its values.
        EXPECT_EQ(error.sql(), query.Sql());
        EXPECT_EQ(std::string(error.what()).find("s3cr3t"), std::string::npos);
        EXPECT_FALSE(error.IsConstraint());
        EXPECT_FALSE(error.IsServiceStopping());
    }

    // Exactly one error line is logged for the query. The parameters follow it in index order,
    // with only the password replaced by asterisks.
    EXPECT_THAT(LogLinesContaining("Error running qry: "),
                ElementsAre(EndsWith("Error running qry: " + query.Sql() +
                                     ": no such table: nosuchtable")));
    EXPECT_THAT(LogLinesContaining("SQL Param["),
                ElementsAre(EndsWith("SQL Param[0]=bob"), EndsWith("SQL Param[1]=********"),
                            EndsWith("SQL Param[2]=5")));
    EXPECT_THAT(LogLinesContaining("s3cr3t"), IsEmpty());
}

TEST_F(ThreadDBTest, QueryReturnsTypedValuesAndBindsParametersByName) {
    TThreadDB db;
    // Names match regardless of case: "number" binds :Number and "TEXT" binds :text. A value set
    // for a name that is not in the SQL is ignored, and :unset, which was never given a value,
    // reads as null.
    DbQuery query("select :Number as Number, :text as Text, :unset as Unset, 2.5 as Real");
    // 1 << 40 does not fit in 32 bits, so this checks that 64-bit values survive binding and
    // reading.
    query.SetParam("number", std::int64_t{1} << 40);
    query.SetParam("TEXT", "it's");
    query.SetParam("ignored", "no such parameter in the SQL");

    db.DBRunQuery(query);

    ASSERT_EQ(query.RowCount(), 1u);
    EXPECT_EQ(query.Field("number"), DbValue(std::int64_t{1} << 40));
    EXPECT_EQ(query.Field("TEXT"), DbValue(std::string("it's")));
    EXPECT_TRUE(query.IsNull("unset"));
    EXPECT_EQ(query.Field("real"), DbValue(2.5));
}

TEST_F(ThreadDBTest, RefusedChangeIsLoggedRolledBackAndReported) {
    TThreadDB db;
    // The first phone takes identity 0. The second statement of the next command repeats the name
    // SEP1.
    DbQuery first = PhoneInsert("SEP1", "10.0.0.1");
    db.DBRunCommand(first);

    // The first statement would succeed on its own; the transaction takes it back.
    DbQuery both(
        "insert into ciscophone(ciscophoneid, phonename) values (100, 'SEP2'); "
        "insert into ciscophone(ciscophoneid, phonename) values (101, 'SEP1');");
    try {
        db.DBRunCommand(both);
        ADD_FAILURE() << "the change was stored";
    } catch (const DbError& error) {
        EXPECT_TRUE(error.IsConstraint());
        EXPECT_EQ(error.sql(), both.Sql());
    }

    EXPECT_THAT(
        LogLinesContaining("Database Error: "),
        ElementsAre(EndsWith("Database Error: UNIQUE constraint failed: ciscophone.phonename")));
    // Only the row stored before the failed command remains: SEP2 was taken back along with the
    // refused statement.
    EXPECT_EQ(Rows(db, "select ciscophoneid, phonename from ciscophone"), (Table{{"0", "SEP1"}}));
    // The connection is usable afterwards: no transaction was left open.
    DbQuery next = PhoneInsert("SEP3", "10.0.0.3");
    EXPECT_NO_THROW(db.DBRunCommand(next));
    EXPECT_FALSE(db.InTransaction());
}

// Only a unique, primary key or not null constraint is a refusal of the values: a console is
// then told that they are taken; any other failure is an error of the database.
TEST_F(ThreadDBTest, FailuresTellARefusalOfTheValuesFromOtherErrors) {
    // Duplicate name, duplicate identity and a ciscozone row with required columns left empty
    // count as constraint refusals. A trigger's abort, a missing table and a syntax error do not.
    // Every case is logged once and stores nothing.
    TThreadDB db;
    Exec(db, "insert into zone(zoneid, zonename) values (0, 'Lobby')");
    Exec(db,
         "create trigger refuse before insert on zone when NEW.zonename='Trap' begin select "
         "raise(abort, 'refused by a trigger'); end");
    const struct {
        const char* sql;
        bool constraint;
    } cases[] = {
        {"insert into zone(zoneid, zonename) values (1, 'Lobby')", true},
        {"insert into zone(zoneid, zonename) values (0, 'Hall')", true},
        {"insert into ciscozone(ciscozoneid) values (5)", true},
        {"insert into zone(zoneid, zonename) values (2, 'Trap')", false},
        {"update nosuchtable set a=1", false},
        {"insert into zone(zoneid, zonename) values (3, 'Hall'", false},
    };
    for (const auto& c : cases) {
        DbQuery query(c.sql);
        try {
            db.DBRunCommand(query);
            ADD_FAILURE() << c.sql << " ran";
        } catch (const DbError& error) {
            EXPECT_EQ(error.IsConstraint(), c.constraint) << c.sql << ": " << error.what();
            EXPECT_EQ(error.sql(), c.sql);
        }
    }
    EXPECT_EQ(Rows(db, "select zoneid, zonename from zone"), (Table{{"0", "Lobby"}}));
    EXPECT_THAT(LogLinesContaining("Database Error: "), testing::SizeIs(std::size(cases)));
}

TEST_F(ThreadDBTest, NothingRunsOnceTheServiceIsStopping) {
    TThreadDB db;
    // Any nonzero value counts as stopping here. The test uses -1, and both the query and the
    // command throw without running or logging.
    ServiceStopping = -1;

    // A query that did not run is no empty result: whoever asked must not answer "none".
    DbQuery query("select * from ciscophone");
    DbQuery insert = PhoneInsert("SEP1", "10.0.0.1");
    for (DbQuery* statement : {&query, &insert}) {
        try {
            if (statement == &query) {
                db.DBRunQuery(*statement);
            } else {
                db.DBRunCommand(*statement);
            }
            ADD_FAILURE() << statement->Sql() << " ran";
        } catch (const DbError& error) {
            EXPECT_TRUE(error.IsServiceStopping()) << error.what();
            EXPECT_FALSE(error.IsConstraint());
        }
    }

    // Clearing the flag lets the check query run, and it confirms that nothing was stored.
    ServiceStopping = 0;
    EXPECT_EQ(Rows(db, "select count(*) from ciscophone union all select count(*) from zone"),
              (Table{{"0"}, {"0"}}));
    EXPECT_THAT(LogLines(), IsEmpty());
}

// Each thread opens its own connection and inserts 20 phones with NextIdentity. All 40 identities
// must differ, and the smallest must be "0".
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
                EXPECT_NO_THROW(db.DBRunCommand(insert));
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
    // Without InitDatabase, opening the connection fails and is logged once. After that, each
    // query or command throws and logs once. The command fails at the start of its transaction, so
    // none is left open and no database file appears.
    TThreadDB db;
    EXPECT_THAT(LogLinesContaining("ERROR: Unable to initialize thread database object: "),
                ElementsAre(HasSubstr("unable to open database file")));

    DbQuery query("select 1");
    EXPECT_THROW(db.DBRunQuery(query), DbError);
    EXPECT_THAT(LogLinesContaining("Error running qry: select 1: "), testing::SizeIs(1));

    DbQuery command("delete from zone");
    EXPECT_THROW(db.DBRunCommand(command), DbError);
    EXPECT_THAT(LogLinesContaining("Database Error Starting Transaction: "), testing::SizeIs(1));
    EXPECT_FALSE(db.InTransaction());
    EXPECT_FALSE(std::filesystem::exists(DatabaseFile()));
}

}  // namespace
}  // namespace zentrana::test
