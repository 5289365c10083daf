// Transactions that span several statements of one connection.
#include "service/storage/dbtransaction.h"

#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "service/storage/ciscophonetable.h"
#include "service/storage/schema.h"
#include "tests/storage/storagefixture.h"

namespace zentrana::test {
namespace {

// SetUp runs the base fixture first and then creates the schema, so each test opens its TThreadDB
// connections on an initialised database.
class DbTransactionTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        InitDatabase();
    }

    // The phone goes in through CiscoPhoneTable rather than raw SQL, so it gets the ciscophoneid
    // that table assigns; the refused-statement test shows these counting 0, 1.
    static void AddPhone(TThreadDB& db, const std::string& name, const std::string& extension,
                         const std::string& ip) {
        CiscoPhoneRecord phone;
        phone.phonename = name;
        phone.phoneextension = extension;
        phone.phoneip = ip;
        CiscoPhoneTable(db).Add(phone);
    }

    // Ordering by name lets the result be compared with a Table literal whatever the insertion
    // order.
    static Table Phones(TThreadDB& db) {
        return Rows(db, "select phonename from ciscophone order by phonename");
    }
};

TEST_F(DbTransactionTest, ChangesBecomeVisibleToOtherConnectionsOnlyWithTheCommit) {
    TThreadDB db;
    TThreadDB other;
    DbTransaction transaction(db);
    AddPhone(db, "Lobby", "1001", "10.0.0.1");
    Exec(db, "update ciscophone set phonevolume=7");
    EXPECT_TRUE(db.InTransaction());  // the statements did not end it
    // The second connection does not see the uncommitted row.
    EXPECT_TRUE(Phones(other).empty());
    transaction.Commit();
    EXPECT_FALSE(db.InTransaction());
    // Rows yields each field as text, so the volume set to 7 reads back as "7".
    EXPECT_EQ(Rows(other, "select phonename,phonevolume from ciscophone"), (Table{{"Lobby", "7"}}));
}

TEST_F(DbTransactionTest, EndingWithoutACommitUndoesEveryChange) {
    TThreadDB db;
    AddPhone(db, "Kept", "1000", "10.0.0.9");
    {
        DbTransaction transaction(db);
        AddPhone(db, "Lobby", "1001", "10.0.0.1");
        // The delete of a row added before the transaction is undone together with the insert,
        // because the transaction leaves scope without Commit.
        Exec(db, "delete from ciscophone where phonename='Kept'");
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(Phones(db), (Table{{"Kept"}}));
}

TEST_F(DbTransactionTest, ARefusedStatementIsUndoneAloneAndTheOthersCommit) {
    TThreadDB db;
    DbTransaction transaction(db);
    AddPhone(db, "Lobby", "1001", "10.0.0.1");
    try {
        // A second phone named "Lobby" breaks the uniquephonename constraint; the test expects a
        // constraint DbError and the transaction to remain usable.
        AddPhone(db, "Lobby", "1002", "10.0.0.2");
        ADD_FAILURE() << "a second phone of the same name was stored";
    } catch (const DbError& error) {
        EXPECT_TRUE(error.IsConstraint()) << error.what();
    }
    AddPhone(db, "Hall", "1003", "10.0.0.3");
    transaction.Commit();
    // Hall gets 1, so the refused insert left no gap in the ids.
    EXPECT_EQ(Rows(db, "select phonename,ciscophoneid from ciscophone order by ciscophoneid"),
              (Table{{"Lobby", "0"}, {"Hall", "1"}}));
    // Exactly one "Database Error: " line is expected, for the refused statement alone.
    EXPECT_EQ(LogLinesContaining("Database Error: ").size(), 1u);
}

TEST_F(DbTransactionTest, AnInnerTransactionLeavesTheDecisionToTheOuterOne) {
    TThreadDB db;
    {
        DbTransaction outer(db);
        {
            DbTransaction inner(db);
            AddPhone(db, "Lobby", "1001", "10.0.0.1");
            // The inner Commit does not end the transaction: db is still in one afterwards, and
            // when outer ends without a commit the phone is gone.
            inner.Commit();
        }
        EXPECT_TRUE(db.InTransaction());
    }
    EXPECT_TRUE(Phones(db).empty());
}

TEST_F(DbTransactionTest, NothingBeginsOnceTheServiceIsStopping) {
    TThreadDB db;
    // With ServiceStopping set, the constructor is expected to throw a DbError that reports
    // IsServiceStopping and to leave no transaction open.
    ServiceStopping = 1;
    try {
        DbTransaction transaction(db);
        ADD_FAILURE() << "a transaction began";
    } catch (const DbError& error) {
        EXPECT_TRUE(error.IsServiceStopping());
    }
    EXPECT_FALSE(db.InTransaction());
}

// Some failures end the whole transaction. The statements after one must not run on their own,
// each committed at once, while the owner still counts on all or nothing.
TEST_F(DbTransactionTest, AFailureThatEndsTheTransactionFailsEveryStatementAfterIt) {
    TThreadDB db;
    // RAISE(ROLLBACK) in SQLite rolls back the whole transaction, not just the failing statement.
    Exec(db,
         "create trigger giveup before insert on ciscophone when NEW.phonename='Bad' begin "
         "select raise(rollback, 'gave up'); end");
    {
        DbTransaction transaction(db);
        AddPhone(db, "Lobby", "1001", "10.0.0.1");
        try {
            AddPhone(db, "Bad", "1002", "10.0.0.2");
            ADD_FAILURE() << "the phone was stored";
        } catch (const DbError& error) {
            // The error is not a constraint failure, unlike the refused-statement case.
            EXPECT_FALSE(error.IsConstraint()) << error.what();
        }
        // Once SQLite has rolled back, the later statement and Commit are expected to throw rather
        // than run on their own.
        EXPECT_THROW(AddPhone(db, "Hall", "1003", "10.0.0.3"), DbError);
        EXPECT_THROW(transaction.Commit(), DbError);
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_TRUE(Phones(db).empty());
    // After the transaction object is gone, the connection works again and the same insert
    // succeeds.
    AddPhone(db, "Hall", "1003", "10.0.0.3");
    EXPECT_EQ(Phones(db), (Table{{"Hall"}}));
}

// The fault this guards against: two connections both find the extension free and both insert.
TEST_F(DbTransactionTest, ACheckAndTheInsertItGuardsHoldAgainstAnotherConnection) {
    constexpr int kRounds = 60;
    TThreadDB first;
    TThreadDB second;
    // Both threads wait at the barrier each round, so both check the same extension at about the
    // same time.
    std::barrier start(2);
    const auto addAll = [&](TThreadDB& db, const std::string& who) {
        for (int round = 0; round < kRounds; ++round) {
            const std::string extension = std::to_string(round);
            start.arrive_and_wait();
            DbTransaction transaction(db);
            // The existence check and the insert run in one transaction, which the test expects to
            // stop both connections from storing the same extension.
            if (!CiscoPhoneTable(db).ExtensionExists(extension)) {
                AddPhone(db, who + extension, extension, who + "." + extension);
                transaction.Commit();
            }
        }
    };
    std::thread one(addAll, std::ref(first), "a");
    std::thread two(addAll, std::ref(second), "b");
    one.join();
    two.join();
    // Any group here is an extension stored more than once; an empty result plus a total of
    // kRounds means each round stored exactly one phone.
    const Table perExtension =
        Rows(first, "select count(*) from ciscophone group by phoneextension having count(*)<>1");
    EXPECT_TRUE(perExtension.empty()) << perExtension.size() << " extensions stored twice";
    EXPECT_EQ(Rows(first, "select count(*) from ciscophone"), (Table{{std::to_string(kRounds)}}));
}

// TextColumnLimit gives the VARCHAR size of a text column and matches table names without case
// ("CiscoZone"). It gives nullopt for an INTEGER column like ttl, an unknown column or an unknown
// table.
TEST(TextColumnLimit, IsTheSizeOfTheColumnInTheSchema) {
    const struct {
        const char* table;
        const char* column;
        std::optional<std::size_t> limit;
    } cases[] = {
        {"ciscophone", "phoneextension", 10},
        {"ciscophone", "axlphonedesc", 255},
        {"CiscoZone", "MulticastAddress", 20},
        {"zone", "sipcode", 10},
        {"adpaging", "device", 100},
        {"ciscozone", "ttl", std::nullopt},
        {"ciscophone", "nosuch", std::nullopt},
        {"nosuch", "phonename", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextColumnLimit(c.table, c.column), c.limit) << c.table << "." << c.column;
    }
}

}  // namespace
}  // namespace zentrana::test
