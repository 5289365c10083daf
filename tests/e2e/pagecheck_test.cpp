// The pre-flight check of a paging group through the real service and zentranactl.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ctl/consoleclient.h"
#include "tests/e2e/pagingfixture.h"

namespace zentrana::test {
namespace {

// One finding of the check reply, holding its LEVEL, SUBJECT and TEXT attributes as strings.
struct Check {
    std::string level;
    std::string subject;
    std::string text;
};

// Collects every CHECK element anywhere in the reply, in document order. A reply that does not
// parse yields no findings, and a missing attribute reads as an empty string.
std::vector<Check> ChecksOf(const std::string& reply) {
    pugi::xml_document document;
    document.load_string(reply.c_str());
    std::vector<Check> checks;
    for (const auto& found : document.select_nodes("//CHECK")) {
        checks.push_back({found.node().attribute("LEVEL").value(),
                          found.node().attribute("SUBJECT").value(),
                          found.node().attribute("TEXT").value()});
    }
    return checks;
}

// The level of the first finding about subject whose text holds what.
std::string LevelOf(const std::vector<Check>& checks, const std::string& subject,
                    const std::string& what) {
    for (const auto& check : checks) {
        if (check.subject == subject && check.text.find(what) != std::string::npos) {
            return check.level;
        }
    }
    // A value outside the real levels, so a missing finding fails the comparison and shows in the
    // message.
    return "(none)";
}

class GroupCheck : public PagingFixture {
  protected:
    void SetUp() override { StartService(); }
};

TEST_F(GroupCheck, FlagsAnOddPortAForeignInterfaceAndAPhoneThatDoesNotAnswer) {
    // Only "Web" gets a listener, and it answers with an empty 200. Nothing listens at the address
    // of "Closed", which the check must report as an error.
    const Phone web{"Web", FakePhoneAddress(0), "", "", -1};
    const Phone closed{"Closed", FakePhoneAddress(1), "", "", -1};
    phones.ListenAnswering(web.ip, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    // The group uses port 24011 and interface 198.51.100.7. The assertions below expect both to be
    // flagged as errors, while the group address itself passes.
    ASSERT_EQ(Ask(BuildRequest("DEVICEMANAGER", "ADDCISCOZONE",
                               {"Odd", "239.255.81.1", "24011", "198.51.100.7", "1", "50"})),
              Reply("DEVICEMANAGER", "ADDCISCOZONE", kStatusOkBody));
    AddPhones("Odd", {web, closed});

    const auto checks = ChecksOf(Ask(BuildRequest("DEVICEMANAGER", "CHECKCISCOZONE", {"Odd"})));
    EXPECT_EQ(LevelOf(checks, "group", "is a multicast group address"), "ok");
    EXPECT_EQ(LevelOf(checks, "group", "Port 24011"), "error");
    EXPECT_EQ(LevelOf(checks, "group", "Interface 198.51.100.7"), "error");
    EXPECT_EQ(LevelOf(checks, "authentication", "listening on port 8104"), "ok");
    EXPECT_EQ(LevelOf(checks, "Web", web.ip), "ok");
    EXPECT_EQ(LevelOf(checks, "Closed", closed.ip), "error");
    // Nothing the phone acts on: a look at its web page, no Execute command.
    for (const auto& request : phones.RequestsTo(web.ip)) {
        // Every request to the answering phone must begin with a plain GET of its root page, so
        // the check only looks and never sends an Execute command.
        EXPECT_EQ(request.rfind("GET / HTTP/1.0\r\n", 0), 0u) << request;
    }

    // zentranactl prints the findings with a LEVEL heading and the failing phone's name. It still
    // exits 0 although some findings are errors.
    const auto printed = RunCtl({"check", "Odd"});
    EXPECT_EQ(printed.status, 0) << printed.output;
    EXPECT_NE(printed.output.find("LEVEL"), std::string::npos) << printed.output;
    EXPECT_NE(printed.output.find("Closed"), std::string::npos) << printed.output;

    // An unknown group gives status -3001 with a warning, not an empty list of findings.
    EXPECT_EQ(
        Ask(BuildRequest("DEVICEMANAGER", "CHECKCISCOZONE", {"Nowhere"})),
        Reply("DEVICEMANAGER", "CHECKCISCOZONE", Status(-3001, "WARNING: Cisco group not found")));
}

}  // namespace
}  // namespace zentrana::test
