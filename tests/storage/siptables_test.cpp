/*
 * Tests the local SIP extension table and the allowed extension table over a freshly initialised
 * database. Each test gets one connection and both tables from the fixture. Extension builds a
 * complete row that differs only by extension, password and local port, and ExpectSameRow compares
 * two rows field by field. The tests cover a full round trip through insert and update, identity
 * numbering, constraint refusals that leave the rows unchanged, the highest local port, parameter
 * binding of extension text, and the sorted, renamable list of allowed extensions.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "service/storage/allowedextensiontable.h"
#include "service/storage/dberror.h"
#include "service/storage/localsiptable.h"
#include "tests/storage/storagefixture.h"

namespace zentrana::test {
namespace {

// The password is derived from the extension, for example "7001" gives "pw-7001", so two rows with
// different extensions also differ in password.
LocalSipRow Extension(const std::string& extension, int localport) {
    LocalSipRow row;
    row.sipextension = extension;
    row.sippassword = "pw-" + extension;
    row.usedefaultserver = false;
    row.sipserverip = "10.0.0.9";
    row.sipserverport = 5060;
    row.siplocalport = localport;
    row.zoneid = 0;
    row.playconnectsoundfile = true;
    row.connectsoundfile = "beep.wav";
    return row;
}

// Each field is checked separately, so a failure names the field that came back different.
void ExpectSameRow(const LocalSipRow& actual, const LocalSipRow& expected) {
    EXPECT_EQ(actual.sipextension, expected.sipextension);
    EXPECT_EQ(actual.sippassword, expected.sippassword);
    EXPECT_EQ(actual.usedefaultserver, expected.usedefaultserver);
    EXPECT_EQ(actual.sipserverip, expected.sipserverip);
    EXPECT_EQ(actual.sipserverport, expected.sipserverport);
    EXPECT_EQ(actual.siplocalport, expected.siplocalport);
    EXPECT_EQ(actual.zoneid, expected.zoneid);
    EXPECT_EQ(actual.playconnectsoundfile, expected.playconnectsoundfile);
    EXPECT_EQ(actual.connectsoundfile, expected.connectsoundfile);
}

// The tables are built on the fixture's connection, so TearDown resets them before the connection
// is released.
class SipTablesTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        InitDatabase();
        db_ = std::make_unique<TThreadDB>();
        local_ = std::make_unique<LocalSipTable>(*db_);
        allowed_ = std::make_unique<AllowedExtensionTable>(*db_);
    }

    void TearDown() override {
        allowed_.reset();
        local_.reset();
        db_.reset();
        StorageTest::TearDown();
    }

    std::unique_ptr<TThreadDB> db_;
    std::unique_ptr<LocalSipTable> local_;
    std::unique_ptr<AllowedExtensionTable> allowed_;
};

// The update changes every field, including empty strings, zone -1 and both flags. Update is keyed
// by the old extension, so the row is renamed rather than added.
TEST_F(SipTablesTest, LocalExtensionKeepsEveryValueThroughInsertAndUpdate) {
    const LocalSipRow first = Extension("7001", 5090);
    local_->Insert(first);
    ASSERT_EQ(local_->List().size(), 1u);
    ExpectSameRow(local_->List()[0], first);

    LocalSipRow changed = first;
    changed.sipextension = "7002";
    changed.sippassword = "other";
    changed.usedefaultserver = true;
    changed.sipserverip = "";
    changed.sipserverport = 5070;
    changed.siplocalport = 5091;
    changed.zoneid = -1;
    changed.playconnectsoundfile = false;
    changed.connectsoundfile = "";
    local_->Update("7001", changed);

    ASSERT_EQ(local_->List().size(), 1u);
    ExpectSameRow(local_->List()[0], changed);
    EXPECT_FALSE(local_->Exists("7001"));
    EXPECT_TRUE(local_->Exists("7002"));

    local_->Remove("7002");
    EXPECT_TRUE(local_->List().empty());
}

// The first row takes identity 0 and is removed. The next two take 1 and 2, so a removed identity
// is not handed out again.
TEST_F(SipTablesTest, LocalExtensionsTakeIdentitiesFromZoneUpwardsWithoutReuse) {
    local_->Insert(Extension("7001", 5090));
    local_->Remove("7001");
    local_->Insert(Extension("7002", 5091));
    local_->Insert(Extension("7003", 5092));
    EXPECT_EQ(Rows(*db_, "select localsipid from localsip order by localsipid"),
              (Table{{"1"}, {"2"}}));
}

// Each case collides with a stored row on local port or extension. It must throw a constraint
// DbError, and afterwards the table must still hold exactly the two rows.
TEST_F(SipTablesTest, ConstraintRefusalsAreThrownAndLeaveTheTableAsItWas) {
    local_->Insert(Extension("7001", 5090));
    local_->Insert(Extension("7002", 5091));

    struct Case {
        const char* name;
        // A plain function pointer is enough because none of the lambdas capture anything.
        void (*change)(LocalSipTable&);
    };
    const Case cases[] = {
        {"insert with a used local port",
         [](LocalSipTable& table) { table.Insert(Extension("7003", 5090)); }},
        {"insert with a used extension",
         [](LocalSipTable& table) { table.Insert(Extension("7001", 5099)); }},
        {"update to a used local port",
         [](LocalSipTable& table) { table.Update("7002", Extension("7002", 5090)); }},
        {"update to a used extension",
         [](LocalSipTable& table) { table.Update("7002", Extension("7001", 5091)); }},
    };
    for (const auto& c : cases) {
        try {
            c.change(*local_);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const DbError& error) {
            EXPECT_TRUE(error.IsConstraint()) << c.name;
        }
        // The check runs after every case, so a partial change left by any single case would show
        // up.
        EXPECT_EQ(Rows(*db_, "select sipextension,siplocalport from localsip order by 1"),
                  (Table{{"7001", "5090"}, {"7002", "5091"}}))
            << c.name;
    }
}

// An empty table yields nullopt rather than a port. The result is the largest port, not the latest
// one: 5093 was inserted before 5090.
TEST_F(SipTablesTest, HighestLocalPortIsNoneForAnEmptyTable) {
    EXPECT_EQ(local_->HighestLocalPort(), std::nullopt);
    local_->Insert(Extension("7001", 5093));
    local_->Insert(Extension("7002", 5090));
    EXPECT_EQ(local_->HighestLocalPort(), 5093);
}

// Spliced into SQL, this text would match every row. Bound as a value, it matches no extension, so
// Exists is false and Remove deletes nothing.
TEST_F(SipTablesTest, ExtensionTextIsBoundNotPartOfTheStatement) {
    const std::string hostile = "7001' or '1'='1";
    local_->Insert(Extension("7001", 5090));
    EXPECT_FALSE(local_->Exists(hostile));
    local_->Remove(hostile);
    EXPECT_TRUE(local_->Exists("7001"));

    allowed_->Insert("7001");
    EXPECT_FALSE(allowed_->Exists(hostile));
    allowed_->Remove(hostile);
    EXPECT_TRUE(allowed_->Exists("7001"));
}

// List is sorted whatever the insert order. The row for "8002" was inserted first with identity 0,
// and it keeps that identity through the rename to "8000".
TEST_F(SipTablesTest, AllowedExtensionsAreListedSortedAndRenamed) {
    allowed_->Insert("8002");
    allowed_->Insert("8001");
    EXPECT_EQ(allowed_->List(), (std::vector<std::string>{"8001", "8002"}));

    allowed_->Rename("8002", "8000");
    EXPECT_EQ(allowed_->List(), (std::vector<std::string>{"8000", "8001"}));
    EXPECT_FALSE(allowed_->Exists("8002"));

    allowed_->Remove("8001");
    EXPECT_EQ(allowed_->List(), (std::vector<std::string>{"8000"}));
    EXPECT_EQ(Rows(*db_, "select allowedsipid from allowedextensions"), (Table{{"0"}}));
}

// A duplicate is refused both by Insert and by Rename, and the list is left as it was.
TEST_F(SipTablesTest, AllowedExtensionRefusesADuplicate) {
    allowed_->Insert("8001");
    allowed_->Insert("8002");
    EXPECT_THROW(allowed_->Insert("8001"), DbError);
    EXPECT_THROW(allowed_->Rename("8002", "8001"), DbError);
    EXPECT_EQ(allowed_->List(), (std::vector<std::string>{"8001", "8002"}));
}

}  // namespace
}  // namespace zentrana::test
