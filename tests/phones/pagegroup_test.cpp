/*
 * Runs PageGroupQuery against a real database filled by the fixture's insert helpers. Groups go
 * into ciscozone, phones into ciscophone, and memberships into ciscophonezone, which links the two
 * by id. Each test builds its rows, then asks FindGroup for a group by name and Phones for the
 * members of a group id.
 */
#include "service/storage/pagegroup.h"

#include <gtest/gtest.h>

#include "service/storage/globaldb.h"
#include "tests/phones/phonetestsupport.h"
#include "tests/support/rows.h"

namespace zentrana::test {
namespace {

class PageGroupTest : public PhoneTest {
  protected:
    // The program folder from PhoneTest is set before InitDatabase, and the thread database is
    // opened last; TearDown undoes these steps in reverse, so db is dropped before the global
    // database is freed.
    void SetUp() override {
        PhoneTest::SetUp();
        InitDatabase();
        db = std::make_unique<TThreadDB>();
    }

    void TearDown() override {
        db.reset();
        FreeGlobalDatabase();
        PhoneTest::TearDown();
    }

    // The id comes from NextIdentity spliced into the SQL, while the values are bound. Port 20480,
    // the interface and the TTL are fixed, and the new id is read back as the largest in the
    // table.
    int AddGroup(const std::string& name, const std::string& address, int volume) {
        DbQuery insert(
            "insert into ciscozone(ciscozoneid,zonename,multicastaddress,multicastport,"
            "interface,ttl,volume) values (" +
            NextIdentity("ciscozone", "ciscozoneid") +
            ",:name,:address,20480,'10.0.0.5',4,:volume)");
        insert.SetParam("name", name);
        insert.SetParam("address", address);
        insert.SetParam("volume", std::int64_t{volume});
        Exec(*db, insert);
        return LastId("select max(ciscozoneid) id from ciscozone");
    }

    // The address is bound as both name and IP, and the password is always 'pw'. Taking a DbValue
    // lets a test insert a null volume.
    int AddPhone(const std::string& ip, const std::string& user, DbValue volume) {
        DbQuery insert(
            "insert into ciscophone(ciscophoneid,phonename,phoneip,phoneuser,"
            "phonepassword,phonevolume) values (" +
            NextIdentity("ciscophone", "ciscophoneid") + ",:ip,:ip,:user,'pw',:volume)");
        insert.SetParam("ip", ip);
        insert.SetParam("user", user);
        insert.SetParam("volume", std::move(volume));
        Exec(*db, insert);
        return LastId("select max(ciscophoneid) id from ciscophone");
    }

    // Both the record id and the membership id come from NextIdentity. Nothing here checks that
    // the group or phone exists, which lets a test link a missing phone.
    void Join(int group, int phone) {
        DbQuery insert(
            "insert into ciscophonezone(RecordID,ciscophonezoneid,ciscozoneid,"
            "ciscophoneid) values (" +
            NextIdentity("ciscophonezone", "RecordID") + "," +
            NextIdentity("ciscophonezone", "ciscophonezoneid") + ",:group,:phone)");
        insert.SetParam("group", std::int64_t{group});
        insert.SetParam("phone", std::int64_t{phone});
        Exec(*db, insert);
    }

    int LastId(const std::string& sql) { return std::stoi(Rows(*db, sql).at(0).at(0)); }

    std::unique_ptr<TThreadDB> db;
};

TEST_F(PageGroupTest, ReadsTheGroupAndOnlyItsOwnPhones) {
    const int lobby = AddGroup("Lobby \"Main\"", "239.1.1.1", 70);
    const int yard = AddGroup("Yard", "239.1.1.2", 20);
    Join(lobby, AddPhone("10.0.0.1", "alice", std::int64_t{30}));
    Join(lobby, AddPhone("10.0.0.2", "", DbValue{}));
    Join(yard, AddPhone("10.0.0.3", "carol", std::int64_t{-1}));
    Join(lobby, 999);  // a membership whose phone is gone

    PageGroupQuery query(*db);
    const auto group = query.FindGroup("Lobby \"Main\"");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->ciscozoneid, lobby);
    EXPECT_EQ(group->multicastaddress, "239.1.1.1");
    EXPECT_EQ(group->multicastport, 20480);
    EXPECT_EQ(group->interface, "10.0.0.5");
    EXPECT_EQ(group->ttl, 4);
    EXPECT_EQ(group->volume, 70);

    // Two phones come back: the Yard member and the membership to phone 999 are both left out. The
    // order is not relied on, hence the sort.
    auto phones = query.Phones(lobby);
    ASSERT_EQ(phones.size(), 2u);
    std::sort(phones.begin(), phones.end(),
              [](const auto& a, const auto& b) { return a.phoneip < b.phoneip; });
    EXPECT_EQ(phones[0].phoneip, "10.0.0.1");
    EXPECT_EQ(phones[0].phoneuser, "alice");
    EXPECT_EQ(phones[0].phonepassword, "pw");
    EXPECT_EQ(phones[0].phonevolume, 30);
    EXPECT_EQ(phones[1].phoneuser, "");
    EXPECT_EQ(phones[1].phonevolume, -1) << "a phone without a volume plays at the group's";
}

TEST_F(PageGroupTest, NameIsMatchedAsAValueNeverAsSql) {
    AddGroup("Yard", "239.1.1.2", 20);
    PageGroupQuery query(*db);
    EXPECT_FALSE(query.FindGroup("Nowhere"));
    // A quote-laden name, which would match every row if it were spliced into SQL, finds nothing.
    // Phones on an id with no members gives an empty list.
    EXPECT_FALSE(query.FindGroup("x' or '1'='1"));
    EXPECT_TRUE(query.Phones(0).empty());
}

}  // namespace
}  // namespace zentrana::test
