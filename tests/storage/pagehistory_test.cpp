// The page history: its tables, the recorder the page senders call, and the upgrade of a database
// that was made without them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "service/storage/dbtransaction.h"
#include "service/storage/pagehistory.h"
#include "service/storage/pagephonetable.h"
#include "service/storage/pagetable.h"
#include "service/storage/pagetime.h"
#include "tests/storage/storagefixture.h"

namespace zentrana::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

// 2026-12-13T10:43:10.250Z
const system_clock::time_point kStart =
    system_clock::time_point{} + 20800 * 24h + 10h + 43min + 10s + 250ms;

// Every test page has the same kind, zone, sound file and start time. Only the zone name can vary,
// so tests that store several pages can tell them apart by zonename.
PageBegin TestPage(const std::string& zone = "Lobby") {
    PageBegin page;
    page.kind = PageKind::kTest;
    page.zoneId = 7;
    page.zoneName = zone;
    page.wavFile = "chime.wav";
    page.start = kStart;
    return page;
}

// SetUp calls InitDatabase before the connection is made, so the database file and its tables
// exist first. TearDown drops the connection before the base class frees the global database, so
// no connection outlives it.
class PageHistoryTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        InitDatabase();
        db_ = std::make_unique<TThreadDB>();
    }
    void TearDown() override {
        db_.reset();
        StorageTest::TearDown();
    }

    TThreadDB& Db() { return *db_; }
    // Rows returns every value as text, so numbers are compared as strings such as "0" and a
    // missing time as "".
    Table Query(const std::string& sql) { return Rows(*db_, sql); }

  private:
    std::unique_ptr<TThreadDB> db_;
};

// Page identities start at 0 and go up by one. Both pages are listed as running until EndPage is
// called for them.
TEST_F(PageHistoryTest, APageIsRunningFromItsBeginAndKeepsEveryPhonesOutcome) {
    PageHistory history(Db());
    const std::int64_t first = history.BeginPage(TestPage());
    PageBegin live;
    live.kind = PageKind::kLive;
    live.zoneId = 3;
    live.zoneName = "Yard";
    live.caller = "sip:1001@10.0.0.1";
    live.sipExtension = "8100";
    live.start = kStart;
    const std::int64_t second = history.BeginPage(live);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(PageTable(Db()).ListRunning(), (std::vector<std::int64_t>{0, 1}));

    // 250 characters go in, but the stored answer for phone 1 is cut to 200 characters, as the
    // expected table below shows.
    const std::string longAnswer(250, 'x');
    history.RecordStarts(first, {{0, "SEP001", "10.0.0.11", "delivered", "<ok/>"},
                                 {1, "SEP002", "10.0.0.12", "phone error 4", longAnswer},
                                 {2, "SEP003", "10.0.0.13", "delivered", "<ok/>"}});
    // Only a stop that brings an answer replaces the one kept from the start.
    // Texts of any bytes come back as they were; a stop of a phone never recorded is left out.
    const std::string oddAnswer = "say \"hi\"\\\n\t\x01\xC3\xA4";
    // Phone 0's stop carries no answer, so "<ok/>" from the start stays. Phone 2's answer replaces
    // the one from its start. Phone 1 gets no stop at all, so its stopoutcome reads as empty text.
    // Phone 7 never started and gains no row.
    history.RecordStops(first, {{0, "delivered", std::nullopt},
                                {2, "no answer", oddAnswer},
                                {7, "delivered", std::nullopt}});
    // The fields after the end time are phones, delivered, failed and RTP packets: 3, 2, 1 and
    // 250, as checked below. A final false leaves the state "ended".
    history.EndPage(first, {kStart + 5s, 3, 2, 1, 250, false});

    const auto page = PageTable(Db()).Find(first);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->kind, "test");
    EXPECT_EQ(page->state, "ended");
    EXPECT_EQ(page->zonename, "Lobby");
    EXPECT_EQ(page->wavfile, "chime.wav");
    // Times are stored as UTC text with milliseconds. Ending at kStart plus 5s gives 10:43:15.250.
    EXPECT_EQ(page->starttime, "2026-12-13T10:43:10.250Z");
    EXPECT_EQ(page->endtime, "2026-12-13T10:43:15.250Z");
    EXPECT_EQ(
        (std::vector<std::int64_t>{page->phones, page->delivered, page->failed, page->rtppackets}),
        (std::vector<std::int64_t>{3, 2, 1, 250}));
    EXPECT_EQ(Query("select phoneindex,phonename,address,startoutcome,stopoutcome,answer from "
                    "pagephone where pageid=0 order by phoneindex"),
              (Table{{"0", "SEP001", "10.0.0.11", "delivered", "delivered", "<ok/>"},
                     {"1", "SEP002", "10.0.0.12", "phone error 4", "", std::string(200, 'x')},
                     {"2", "SEP003", "10.0.0.13", "delivered", "no answer", oddAnswer}}));

    const auto other = PageTable(Db()).Find(second);
    ASSERT_TRUE(other.has_value());
    // A live page keeps the caller and the SIP extension. Until it ends, its state is "running"
    // and its endtime is empty.
    EXPECT_EQ((std::vector<std::string>{other->kind, other->state, other->caller,
                                        other->sipextension, other->endtime}),
              (std::vector<std::string>{"live", "running", "sip:1001@10.0.0.1", "8100", ""}));
    // Passing true as the last field gives the state "cut short" instead of "ended". Afterwards
    // neither page is still running.
    history.EndPage(second, {kStart + 1s, 0, 0, 0, 0, true});
    EXPECT_EQ(PageTable(Db()).Find(second)->state, "cut short");
    EXPECT_TRUE(PageTable(Db()).ListRunning().empty());
}

TEST_F(PageHistoryTest, StoringANewPageDropsThePagesBeyondTheNewestWithTheirPhones) {
    // The second argument is how many pages are kept. After five pages only identities 2, 3 and 4
    // remain, and the phone rows of pages 0 and 1 go with them.
    PageHistory history(Db(), 3);
    for (int i = 0; i < 5; ++i) {
        const auto page = history.BeginPage(TestPage("Zone" + std::to_string(i)));
        history.RecordStarts(page, {{0, "SEP" + std::to_string(i), "10.0.0.1", "delivered", ""}});
    }
    EXPECT_EQ(Query("select pageid,zonename from page order by pageid"),
              (Table{{"2", "Zone2"}, {"3", "Zone3"}, {"4", "Zone4"}}));
    EXPECT_EQ(Query("select pageid,phonename from pagephone order by pageid"),
              (Table{{"2", "SEP2"}, {"3", "SEP3"}, {"4", "SEP4"}}));
    // Identities go on after the ones that were dropped.
    EXPECT_EQ(history.BeginPage(TestPage()), 5);
}

// The new page and the removal of the oldest are one change: when the removal fails, the new
// page is not stored either and the caller learns of it.
TEST_F(PageHistoryTest, ANewPageWhoseTrimFailsIsNotStored) {
    // Only two pages are kept, and page 0 has one phone row. The trigger aborts every delete from
    // pagephone, so trimming page 0 when a third page arrives has to fail.
    PageHistory history(Db(), 2);
    history.RecordStarts(history.BeginPage(TestPage()), {{0, "SEP1", "10.0.0.1", "delivered", ""}});
    history.BeginPage(TestPage());
    Exec(Db(),
         "create trigger keepphones before delete on pagephone begin "
         "select raise(abort, 'kept'); end");

    // BeginPage throws DbError. The checks below show that page 2 was not kept and that the phone
    // row of page 0 survived.
    EXPECT_THROW(history.BeginPage(TestPage()), DbError);

    EXPECT_EQ(Query("select pageid from page order by pageid"), (Table{{"0"}, {"1"}}));
    EXPECT_EQ(Query("select count(*) from pagephone"), (Table{{"1"}}));
}

// A whole page, phones included, written inside one transaction that the sender begins is
// undone as a whole.
TEST_F(PageHistoryTest, APageWrittenInsideTheCallersTransactionJoinsIt) {
    PageHistory history(Db());
    {
        // The transaction leaves scope without a commit. Afterwards both tables are empty, so the
        // history writes joined this transaction instead of committing on their own.
        DbTransaction transaction(Db());
        const auto page = history.BeginPage(TestPage());
        history.RecordStarts(page, {{0, "SEP1", "10.0.0.1", "delivered", ""}});
        history.EndPage(page, {kStart, 1, 1, 0, 0, false});
    }
    EXPECT_EQ(Query("select (select count(*) from page), (select count(*) from pagephone)"),
              (Table{{"0", "0"}}));
}

using PageHistoryUpgradeTest = StorageTest;

TEST_F(PageHistoryUpgradeTest, ADatabaseWithoutHistoryKeepsItsRecordsAndGainsTheHistory) {
    // Writes only the two older tables and one row in each straight into the database file, before
    // InitDatabase runs.
    PrepareOldDatabase(Dir(), R"(
        CREATE TABLE "ciscozone" ("ciscozoneid" INTEGER, "zonename" VARCHAR(200) NOT NULL,
            "multicastaddress" VARCHAR(20) NOT NULL, "multicastport" INTEGER NOT NULL,
            "interface" VARCHAR(20) NOT NULL, "ttl" INTEGER NOT NULL, "volume" INTEGER NOT NULL,
            CONSTRAINT "PrimaryKey" PRIMARY KEY ("ciscozoneid"));
        CREATE TABLE "ciscophone" ("ciscophoneid" INTEGER, "phonename" VARCHAR(100),
            "phoneip" VARCHAR(100), "phoneuser" VARCHAR(100), "phonepassword" VARCHAR(100),
            "phoneextension" VARCHAR(10), "axlphonename" VARCHAR(100),
            "axlphonedesc" VARCHAR(255), "axlipaddress" VARCHAR(50), "phonevolume" INTEGER,
            CONSTRAINT "PrimaryKey" PRIMARY KEY ("ciscophoneid"));
        INSERT INTO ciscozone VALUES (4, 'Lobby', '239.1.1.1', 20480, '10.0.0.1', 1, 5);
        INSERT INTO ciscophone (ciscophoneid, phonename, phoneip) VALUES (9, 'SEP1', '10.0.0.5');
    )");

    InitDatabase();

    // The file already existed, so it does not count as created. Its rows must survive, and the
    // page tables must then work with identities starting at 0.
    EXPECT_FALSE(DatabaseCreated);
    TThreadDB db;
    EXPECT_EQ(Rows(db, "select ciscozoneid,zonename,multicastport from ciscozone"),
              (Table{{"4", "Lobby", "20480"}}));
    EXPECT_EQ(Rows(db, "select ciscophoneid,phonename,phoneip from ciscophone"),
              (Table{{"9", "SEP1", "10.0.0.5"}}));
    EXPECT_EQ(PageHistory(db).BeginPage(TestPage()), 0);
    EXPECT_EQ(Rows(db, "select pageid,state from page"), (Table{{"0", "running"}}));
    // The upgrade writes nothing to the log.
    EXPECT_TRUE(LogLines().empty());
}

// PageTimeText drops sub-millisecond parts instead of rounding them: 999us past kStart still reads
// .250. Subtracting kStart's time of day plus 1ms gives the last millisecond of the day before.
TEST(PageTimeTextTest, IsUtcWithMillisecondsCutNotRounded) {
    const struct {
        system_clock::time_point time;
        const char* text;
    } cases[] = {
        {system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
        {kStart, "2026-12-13T10:43:10.250Z"},
        {kStart + 999us, "2026-12-13T10:43:10.250Z"},
        {kStart - 10h - 43min - 10s - 251ms, "2026-12-12T23:59:59.999Z"},
        {system_clock::time_point{} + 19417 * 24h, "2023-03-01T00:00:00.000Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PageTimeText(c.time), c.text);
    }
}

// The limit counts UTF-8 characters, not bytes. Two two-byte characters are kept as four bytes,
// and "a" plus a three-byte character is kept whole at limit 2. Text at or under the limit comes
// back unchanged, and empty text stays empty.
TEST(CutToCharactersTest, KeepsWholeCharacters) {
    const struct {
        std::string text;
        std::size_t limit;
        std::string cut;
    } cases[] = {
        {"abcdef", 3, "abc"},
        {"abc", 3, "abc"},
        {"", 3, ""},
        {"\xC3\xA4\xC3\xB6\xC3\xBC", 2, "\xC3\xA4\xC3\xB6"},
        {"a\xE2\x82\xAC"
         "b",
         2, "a\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CutToCharacters(c.text, c.limit), c.cut) << c.text;
    }
}

}  // namespace
}  // namespace zentrana::test
