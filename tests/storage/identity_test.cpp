/*
 * Tests NextIdentity, whose text is spliced into insert statements or selected on its own to read
 * the next value of a table's identity column. The tests expect the first value to be 0 and later
 * values to continue above the largest value ever stored, imported ones included. A deleted newest
 * row does not give its value back. Two identity columns of one table count separately, and names
 * that are not identity columns are refused with invalid_argument.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/storage/storagefixture.h"

namespace zentrana::test {
namespace {

using Table = std::vector<std::vector<std::string>>;

class IdentityTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        InitDatabase();
        // db_ is opened after InitDatabase so it sees the schema, and TearDown drops it before the
        // base fixture's tear-down runs.
        db_ = std::make_unique<TThreadDB>();
    }
    void TearDown() override {
        db_.reset();
        StorageTest::TearDown();
    }

    // Each zone takes its ciscozoneid from NextIdentity.
    void AddZone(const std::string& name) {
        Exec(*db_,
             "insert into ciscozone(ciscozoneid, zonename, "
             "multicastaddress, multicastport, interface, ttl, volume) "
             "values (" +
                 NextIdentity("ciscozone", "ciscozoneid") + ", '" + name +
                 "', '239.1.1.1', 20480, '0.0.0.0', 1, 50)");
    }

    // ImportZone binds an explicit id through named parameters instead of NextIdentity, as rows
    // copied from elsewhere would arrive.
    void ImportZone(int id, const std::string& name) {
        DbQuery query(
            "insert into ciscozone(ciscozoneid, zonename, multicastaddress, multicastport, "
            "interface, ttl, volume) values (:ciscozoneid, :zonename, '239.1.1.1', 20480, "
            "'0.0.0.0', 1, 50)");
        query.SetParam("ciscozoneid", std::int64_t{id});
        query.SetParam("zonename", name);
        Exec(*db_, query);
    }

    Table Zones() { return Rows(*db_, "select ciscozoneid, zonename from ciscozone order by 1"); }

    std::unique_ptr<TThreadDB> db_;
};

TEST_F(IdentityTest, NumbersFromZero) {
    AddZone("a");
    AddZone("b");
    AddZone("c");
    EXPECT_EQ(Zones(), (Table{{"0", "a"}, {"1", "b"}, {"2", "c"}}));
}

TEST_F(IdentityTest, NewestValueIsNotReusedAfterItsRowWasDeleted) {
    AddZone("a");
    AddZone("b");
    Exec(*db_, "delete from ciscozone where ciscozoneid=1");
    AddZone("c");
    // Id 1 was the largest when deleted, yet "c" gets 2, so the next value does not fall back to
    // the largest remaining id plus one.
    EXPECT_EQ(Zones(), (Table{{"0", "a"}, {"2", "c"}}));
}

TEST_F(IdentityTest, ContinuesAfterImportedValues) {
    ImportZone(7, "imported");
    ImportZone(3, "older");
    AddZone("new");
    // 7 is imported before 3, and the new zone gets 8, one above the largest id rather than above
    // the last imported one.
    EXPECT_EQ(Zones(), (Table{{"3", "older"}, {"7", "imported"}, {"8", "new"}}));
}

TEST_F(IdentityTest, TwoIdentityColumnsOfOneTableCountApart) {
    DbQuery imported(
        "insert into ciscophonezone(RecordID, ciscophonezoneid, ciscozoneid, ciscophoneid) "
        "values (" +
        NextIdentity("ciscophonezone", "RecordID") + ", 10, 1, 1)");
    // RecordID gets 0 from its own count while ciscophonezoneid is set to 10 by hand; the next
    // insert then gets RecordID 1 and ciscophonezoneid 11.
    Exec(*db_, imported);
    // Column names are not case-sensitive in SQL, nor here.
    Exec(*db_,
         "insert into ciscophonezone(RecordID, ciscophonezoneid, ciscozoneid, "
         "ciscophoneid) values (" +
             NextIdentity("ciscophonezone", "recordid") + ", " +
             NextIdentity("ciscophonezone", "ciscophonezoneid") + ", 1, 2)");
    EXPECT_EQ(Rows(*db_,
                   "select RecordID, ciscophonezoneid, ciscophoneid from ciscophonezone "
                   "order by 1"),
              (Table{{"0", "10", "1"}, {"1", "11", "2"}}));
}

TEST_F(IdentityTest, OnlyIdentityColumnsHaveANextValue) {
    EXPECT_THROW(NextIdentity("ciscozone", "zonename"), std::invalid_argument);
    EXPECT_THROW(NextIdentity("nosuchtable", "id"), std::invalid_argument);
    // A name that is not a known table is refused, including one that holds quotes and SQL text.
    EXPECT_THROW(NextIdentity("zone'; drop table zone; --", "zoneid"), std::invalid_argument);
}

TEST_F(IdentityTest, EveryIdentityColumnStartsAtZero) {
    const std::vector<std::pair<std::string, std::string>> identities = {
        {"allowedextensions", "allowedsipid"},
        {"ciscophone", "ciscophoneid"},
        {"ciscocm", "ciscocmid"},
        {"ciscophonezone", "RecordID"},
        {"ciscophonezone", "ciscophonezoneid"},
        {"ciscozone", "ciscozoneid"},
        {"localsip", "localsipid"},
        {"siplocaloutext", "extensionid"},
        {"zone", "zoneid"},
        {"zoneplayer", "RecordID"},
        {"adpaging", "adpagingid"}};
    for (const auto& [table, column] : identities) {
        // On the empty tables, selecting the text alone gives 0 for each listed pair.
        EXPECT_EQ(Rows(*db_, "select " + NextIdentity(table, column)), (Table{{"0"}}))
            << table << "." << column;
    }
}

}  // namespace
}  // namespace zentrana::test
