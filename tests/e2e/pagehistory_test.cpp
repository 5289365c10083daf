// What each phone made of a page, read back through LISTPAGES, GETPAGE and zentranactl.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ctl/consoleclient.h"
#include "tests/e2e/pagingfixture.h"

namespace zentrana::test {
namespace {

// Builds a phone's HTTP answer. Content-Length is the body's byte count, so the empty body of
// kUnauthorized gives 0.
std::string PhoneAnswer(const std::string& body, const std::string& status = "200 OK") {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// A ResponseItem with Status 0 is expected to be recorded as "delivered", and Status 6 below as
// "rejected".
const std::string kDelivered = PhoneAnswer(
    "<CiscoIPPhoneResponse><ResponseItem Status=\"0\" Data=\"\" URL=\"RTPMRx\"/>"
    "</CiscoIPPhoneResponse>");
const std::string kRejected = PhoneAnswer(
    "<CiscoIPPhoneResponse><ResponseItem Status=\"6\" Data=\"Busy\" URL=\"RTPMRx\"/>"
    "</CiscoIPPhoneResponse>");
// An error element with Number 4 inside a 200 answer becomes "phone error 4". A bare 401 status
// becomes "http 401" instead.
const std::string kAuthenticationFailed = PhoneAnswer("<CiscoIPPhoneError Number=\"4\"/>");
const std::string kUnauthorized = PhoneAnswer("", "401 Unauthorized");

class PageHistoryThroughTheService : public PagingFixture {
  protected:
    void SetUp() override { StartService(); }
};

TEST_F(PageHistoryThroughTheService, EveryPhoneOfATestPageHasItsOutcome) {
    // Six members, each answering differently, so one page covers each outcome once.
    const struct {
        Phone phone;
        std::string reply;  // empty: listens and says nothing; "closed": nothing listens
        std::string outcome;
    } members[] = {
        {{"Took", FakePhoneAddress(0), "", "", -1}, kDelivered, "delivered"},
        {{"Busy", FakePhoneAddress(1), "", "", -1}, kRejected, "rejected"},
        {{"NoAuth", FakePhoneAddress(2), "", "", -1}, kAuthenticationFailed, "phone error 4"},
        {{"NoWeb", FakePhoneAddress(3), "", "", -1}, kUnauthorized, "http 401"},
        {{"Silent", FakePhoneAddress(4), "", "", -1}, "", "no answer"},
        {{"Gone", FakePhoneAddress(5), "", "", -1}, "closed", "unreachable"},
    };
    std::vector<Phone> group;
    for (const auto& member : members) {
        // There are three setups: a listener that never answers, a listener that gives the
        // member's reply, or no listener at all for "closed". Every member joins the group either
        // way.
        if (member.reply.empty()) {
            phones.Listen(member.phone.ip);
        } else if (member.reply != "closed") {
            phones.ListenAnswering(member.phone.ip, member.reply);
        }
        group.push_back(member.phone);
    }
    AddGroup("Hall", "239.255.82.1", 24020, 50);
    AddPhones("Hall", group);
    const auto wav = Home() / "tone.wav";
    // A 0.2 s tone keeps the test page short.
    WriteWholeFile(wav, ToneWav(0.2));

    ASSERT_EQ(Ask(BuildRequest("DEVICEMANAGER", "TESTCISCOZONE", {"Hall", wav.string()})),
              Reply("DEVICEMANAGER", "TESTCISCOZONE", kStatusOkBody));
    // Only "Took" delivers, hence 1 of 6. The 15 s bound leaves room for the page to end while one
    // phone stays silent.
    ASSERT_TRUE(WaitForLog("Page 0 to group Hall: 1 of 6 phones took it", Milliseconds(15000)))
        << NewestLog();

    pugi::xml_document page;
    // The first page on this fresh service is read back by id "0", the number the log line above
    // gives it.
    page.load_string(Ask(BuildRequest("DEVICEMANAGER", "GETPAGE", {"0"})).c_str());
    const auto header = page.select_node("//PAGE").node();
    EXPECT_STREQ(header.attribute("KIND").value(), "test");
    EXPECT_STREQ(header.attribute("STATE").value(), "ended");
    EXPECT_STREQ(header.attribute("ZONENAME").value(), "Hall");
    EXPECT_STREQ(header.attribute("PHONES").value(), "6");
    EXPECT_STREQ(header.attribute("DELIVERED").value(), "1");
    EXPECT_STREQ(header.attribute("FAILED").value(), "5");
    // A second of silence before the tone, 0.2 s of tone and the silence after, in 20 ms packets.
    EXPECT_GT(header.attribute("RTPPACKETS").as_llong(), 60);
    for (const auto& member : members) {
        const auto phone =
            page.select_node(("//PHONE[@NAME='" + member.phone.name + "']").c_str()).node();
        EXPECT_STREQ(phone.attribute("STARTOUTCOME").value(), member.outcome.c_str())
            << member.phone.name;
    }

    // "pages" lists the page with its group name, and "page 0" shows each phone's outcome text.
    // Page 99 does not exist, so it exits 1.
    const auto listed = RunCtl({"pages"});
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_NE(listed.output.find("Hall"), std::string::npos) << listed.output;
    const auto shown = RunCtl({"page", "0"});
    EXPECT_NE(shown.output.find("phone error 4"), std::string::npos) << shown.output;
    EXPECT_EQ(RunCtl({"page", "99"}).status, 1);
}

TEST_F(PageHistoryThroughTheService, APageCutShortByAKilledServiceStopsItsPhonesAtTheNextStart) {
    // The second phone has its own user, password and volume 20, so its stop request carries its
    // own credentials. The first uses the defaults.
    const std::vector<Phone> members{{"Hall", FakePhoneAddress(10), "", "", -1},
                                     {"Yard", FakePhoneAddress(11), "alice", "s3cret", 20}};
    for (const auto& phone : members) {
        phones.ListenAnswering(phone.ip, kDelivered);
    }
    AddGroup("Site", "239.255.82.2", 24022, 50);
    AddPhones("Site", members);
    const auto wav = Home() / "long.wav";
    // A 30 s tone keeps the page running when the service is killed.
    WriteWholeFile(wav, ToneWav(30));
    ASSERT_EQ(Ask(BuildRequest("DEVICEMANAGER", "TESTCISCOZONE", {"Site", wav.string()})),
              Reply("DEVICEMANAGER", "TESTCISCOZONE", kStatusOkBody));
    // Two requests mean both phones were sent their start. The short sleep lets the page get under
    // way before the kill.
    ASSERT_TRUE(phones.WaitForRequests(2, Milliseconds(5000)));
    std::this_thread::sleep_for(Milliseconds(300));

    // A kill gives the service no chance to end the page. Clearing the recorded requests leaves
    // only what the restarted service sends.
    Service().Kill();
    phones.Clear();
    StartService();

    ASSERT_TRUE(
        WaitForLog("Page 0 to group Site was cut short when the service stopped: stop "
                   "sent to 2 of 2 phones",
                   Milliseconds(8000)))
        << NewestLog();
    for (const auto& phone : members) {
        // Each phone must get exactly one request, the stop for its own credentials, and no new
        // start.
        EXPECT_EQ(phones.RequestsTo(phone.ip), std::vector{Stop(phone)}) << phone.name;
    }
    pugi::xml_document page;
    page.load_string(Ask(BuildRequest("DEVICEMANAGER", "GETPAGE", {"0"})).c_str());
    EXPECT_STREQ(page.select_node("//PAGE").node().attribute("STATE").value(), "cut short");
    for (const auto& phone : page.select_nodes("//PHONE")) {
        EXPECT_STREQ(phone.node().attribute("STOPOUTCOME").value(), "delivered");
    }
}

TEST_F(PageHistoryThroughTheService, AnOlderDatabaseKeepsItsRecordsAndGainsTheHistory) {
    AddGroup("Hall", "239.255.82.3", 24024, 50);
    AddPhones("Hall", {{"Desk", FakePhoneAddress(20), "", "", -1}});
    // The service is stopped before its tables are dropped beneath it.
    ASSERT_EQ(StopService(), 0);
    // The database as a version without the page history left it.
    ExecSql("drop table pagephone; drop table page;");

    StartService();

    EXPECT_NE(Ask(BuildRequest("DEVICEMANAGER", "LISTCISCOZONES", {})).find("Hall"),
              std::string::npos);
    EXPECT_NE(Ask(BuildRequest("DEVICEMANAGER", "LISTCISCOPHONES", {})).find("Desk"),
              std::string::npos);
    // The old group and phone survive the restart. The history exists again but is empty, so
    // LISTPAGES gives a count of 0 rather than an error.
    EXPECT_EQ(Ask(BuildRequest("DEVICEMANAGER", "LISTPAGES", {})),
              Reply("DEVICEMANAGER", "LISTPAGES", "<COUNT>0</COUNT>"));
}

}  // namespace
}  // namespace zentrana::test
