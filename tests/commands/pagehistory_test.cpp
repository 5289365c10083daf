// LISTPAGES and GETPAGE: the page history as the console reads it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "service/storage/dbtransaction.h"
#include "service/storage/pagehistory.h"
#include "tests/commands/devicemanagerfixture.h"

namespace zentrana::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

// 2026-12-13T10:43:10.250Z
const system_clock::time_point kStart =
    system_clock::time_point{} + 20800 * 24h + 10h + 43min + 10s + 250ms;

// Extends the device manager fixture with a way to fill the page history with ended test pages.
class PageHistoryCommandsTest : public DeviceManagerTest {
  protected:
    // Test pages of group "Zone<n>", ended, with one phone each; in one transaction.
    void StorePages(int count) {
        PageHistory history(Db());
        // All pages are inserted inside one transaction that is committed after the loop.
        DbTransaction transaction(Db());
        for (int i = 0; i < count; ++i) {
            PageBegin page;
            // Page ids are handed out from 0, so page i gets id i, zone id i and the name Zone<i>.
            // The list test relies on this to know which ids are the newest and oldest.
            page.zoneId = i;
            page.zoneName = "Zone" + std::to_string(i);
            page.wavFile = "chime.wav";
            page.start = kStart;
            const auto id = history.BeginPage(page);
            history.RecordStarts(id, {{0, "SEP1", "10.0.0.1", "delivered", ""}});
            // These end values appear in the reply as an ENDTIME two seconds after STARTTIME,
            // PHONES 1, DELIVERED 1, FAILED 0 and RTPPACKETS 100.
            history.EndPage(id, {kStart + 2s, 1, 1, 0, 100, false});
        }
        transaction.Commit();
    }
};

// The expected reply line for a live page that was begun but never ended. It shows the state
// running, an empty ENDTIME, zero counts and the zone name escaped as &amp;.
const std::string kLivePage =
    "<PAGE ID=\"0\" KIND=\"live\" STATE=\"running\" ZONEID=\"3\" ZONENAME=\"Yard &amp; Gate\" "
    "WAVFILE=\"\" CALLER=\"sip:1001@10.0.0.1\" SIPEXTENSION=\"8100\" "
    "STARTTIME=\"2026-12-13T10:43:10.250Z\" ENDTIME=\"\" PHONES=\"0\" DELIVERED=\"0\" "
    "FAILED=\"0\" RTPPACKETS=\"0\"/>";

TEST_F(PageHistoryCommandsTest, GetPageAnswersThePageAndEachPhoneInOrder) {
    PageHistory history(Db());
    PageBegin live;
    live.kind = PageKind::kLive;
    live.zoneId = 3;
    live.zoneName = "Yard & Gate";
    live.caller = "sip:1001@10.0.0.1";
    live.sipExtension = "8100";
    live.start = kStart;
    const auto id = history.BeginPage(live);
    // The phones are recorded SEP2 first. The reply still lists SEP1 before SEP2, so GETPAGE does
    // not answer in recording order.
    history.RecordStarts(
        id, {{1, "SEP2", "10.0.0.12", "phone error 4", "<CiscoIPPhoneError Number=\"4\" />"},
             {0, "SEP1", "10.0.0.11", "delivered", "<CiscoIPPhoneResponse/>"}});

    // In ANSWER the "<" and the quotes are escaped while ">" is left as it is.
    EXPECT_EQ(Ask("GETPAGE", {"0"}),
              kLivePage +
                  "<PHONE NAME=\"SEP1\" ADDRESS=\"10.0.0.11\" STARTOUTCOME=\"delivered\" "
                  "STOPOUTCOME=\"\" ANSWER=\"&lt;CiscoIPPhoneResponse/>\"/>"
                  "<PHONE NAME=\"SEP2\" ADDRESS=\"10.0.0.12\" STARTOUTCOME=\"phone error 4\" "
                  "STOPOUTCOME=\"\" ANSWER=\"&lt;CiscoIPPhoneError Number=&quot;4&quot; />\"/>");
    EXPECT_EQ(Ask("LISTPAGES"), "<COUNT>1</COUNT>" + kLivePage);
}

TEST_F(PageHistoryCommandsTest, ListPagesAnswersTheNewestFirst) {
    // Fifty-three pages are stored, so the default count of 50 leaves out the three oldest, ids 0
    // to 2. An empty parameter also takes the default, and a count of 1000 returns all 53.
    StorePages(53);
    const struct {
        std::vector<std::string> parameters;
        int count;
        int newest;
        int oldest;
    } cases[] = {
        {{}, 50, 52, 3},
        {{""}, 50, 52, 3},
        {{"2"}, 2, 52, 51},
        {{"1000"}, 53, 52, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters.empty() ? "none" : c.parameters[0]);
        const std::string reply = Ask("LISTPAGES", c.parameters);
        // rfind(..., 0) == 0 checks that the reply begins with the count, followed directly by the
        // newest page.
        EXPECT_EQ(reply.rfind("<COUNT>" + std::to_string(c.count) + "</COUNT><PAGE ID=\"" +
                                  std::to_string(c.newest) + "\"",
                              0),
                  0u)
            << reply.substr(0, 80);
        EXPECT_NE(
            reply.find("<PAGE ID=\"" + std::to_string(c.oldest) +
                       "\" KIND=\"test\" "
                       "STATE=\"ended\" ZONEID=\"" +
                       std::to_string(c.oldest) + "\" ZONENAME=\"Zone" + std::to_string(c.oldest) +
                       "\" WAVFILE=\"chime.wav\" CALLER=\"\" SIPEXTENSION=\"\" "
                       "STARTTIME=\"2026-12-13T10:43:10.250Z\" "
                       "ENDTIME=\"2026-12-13T10:43:12.250Z\" PHONES=\"1\" DELIVERED=\"1\" "
                       "FAILED=\"0\" RTPPACKETS=\"100\"/>"),
            std::string::npos);
        // The last PAGE in the reply must be the expected oldest one, which shows that no older
        // page follows it.
        EXPECT_EQ(reply.rfind("<PAGE"),
                  reply.find("<PAGE ID=\"" + std::to_string(c.oldest) + "\""));
    }
}

TEST_F(PageHistoryCommandsTest, BadCountsAndIdsAreRefused) {
    StorePages(1);
    const struct {
        const char* command;
        const char* parameter;
        std::string reply;
    } cases[] = {
        {"LISTPAGES", "0", Status(-2021, "WARNING: Invalid page count")},
        {"LISTPAGES", "-3", Status(-2021, "WARNING: Invalid page count")},
        {"LISTPAGES", "ten", Status(-2021, "WARNING: Invalid page count")},
        {"LISTPAGES", "5x", Status(-2021, "WARNING: Invalid page count")},
        {"GETPAGE", "", Status(-2022, "WARNING: Page id not provided")},
        {"GETPAGE", "first", Status(-2022, "WARNING: Invalid page id")},
        {"GETPAGE", "-1", Status(-2022, "WARNING: Invalid page id")},
        {"GETPAGE", "1", Status(-2023, "WARNING: Page not found")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ask(c.command, {c.parameter}), c.reply) << c.command << " " << c.parameter;
    }
    // GETPAGE with no parameter at all gets the same reply as an empty id.
    EXPECT_EQ(Ask("GETPAGE"), Status(-2022, "WARNING: Page id not provided"));
}

TEST_F(PageHistoryCommandsTest, ADatabaseFailureIsAnsweredAsSuch) {
    StorePages(1);
    // Once the phone table is gone, GETPAGE fails. LISTPAGES is checked only after the page table
    // is dropped as well, and both answer the same status.
    Exec("drop table pagephone");
    const std::string failure = Status(-2009, "Database error getting page history. See logs.");
    EXPECT_EQ(Ask("GETPAGE", {"0"}), failure);
    Exec("drop table page");
    EXPECT_EQ(Ask("LISTPAGES"), failure);
}

}  // namespace
}  // namespace zentrana::test
