// Checks that guard a change hold when two consoles send conflicting commands at the same moment,
// each on its own connection: as ZONEMANAGER commands always may, and DEVICEMANAGER commands do
// once one of them has waited past its bounded wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <barrier>
#include <functional>
#include <thread>

#include "service/commands/ciscophonecommands.h"
#include "service/commands/ciscozonecommands.h"
#include "service/commands/zonemanagerfunctions.h"
#include "service/protocol/envelope.h"
#include "tests/commands/devicemanagerfixture.h"
#include "tests/support/membersrequest.h"

namespace zentrana::test {
namespace {

using Handler = void (*)(const QxRequest&, std::string&, TThreadDB&);
using Replies = std::array<std::string, 2>;
// The request that one of the two consoles (0 or 1) sends in a round.
using RequestOf = std::function<std::string(int round, int console)>;

// Each round is one fresh pair of conflicting requests, so 40 rounds give 40 chances for the two
// consoles to interleave.
constexpr int kRounds = 40;

class ConcurrentChecksTest : public DeviceManagerTest {
  protected:
    // Each round both consoles run their request at once; the replies of every round.
    static std::vector<Replies> Race(std::array<Handler, 2> handlers, const RequestOf& requestOf,
                                     const std::function<void(int round)>& prepare = {}) {
        // Indexed by round, then console. Each thread writes only its own slot, so no lock is
        // needed.
        std::vector<Replies> replies(kRounds);
        // The completion runs once per barrier phase, after both threads arrive and before either
        // is released. A round's prepare step therefore runs while both consoles are waiting. The
        // round counter lives inside the lambda.
        std::barrier roundStart(2, [&, round = 0]() mutable noexcept {
            if (prepare && round < kRounds) {
                prepare(round);
            }
            ++round;
        });
        const auto console = [&](int who) {
            // Each thread gets its own database session, as each console connection has.
            TThreadDB db;
            for (int round = 0; round < kRounds; ++round) {
                // The request is parsed before the barrier, so both threads go straight from
                // release into their handler.
                const QxRequest request(requestOf(round, who));
                roundStart.arrive_and_wait();
                handlers[who](request, replies[round][who], db);
            }
        };
        std::thread first(console, 0);
        std::thread second(console, 1);
        first.join();
        second.join();
        return replies;
    }

    // The first column of the first row. at throws if the query returns no row.
    std::string Count(const std::string& sql) { return Rows(sql).at(0).at(0); }
};

TEST_F(ConcurrentChecksTest, OnlyOneOfTwoPhonesWithTheSameExtensionIsStored) {
    const std::string sameExtension = Status(-1572, "Phone with the same extension already exists");
    // In each round both consoles use the round number as extension, with a different name and IP.
    // Only the extension collides.
    const auto replies = Race({AddCiscoPhone, AddCiscoPhone}, [](int round, int console) {
        const std::string who = std::to_string(console);
        return BuildRequest("DEVICEMANAGER", "ADDCISCOPHONE",
                            {"Phone " + who + "." + std::to_string(round), std::to_string(round),
                             "10." + who + ".0." + std::to_string(round), "", "", "-1"});
    });
    for (int round = 0; round < kRounds; ++round) {
        Replies sorted = replies[round];
        std::sort(sorted.begin(), sorted.end());
        // Which console wins varies, so the pair is sorted before being compared with one success
        // and one refusal.
        EXPECT_EQ(sorted, (Replies{"", sameExtension})) << "round " << round;
    }
    EXPECT_EQ(Count("select count(*) from ciscophone"), std::to_string(kRounds));
    EXPECT_EQ(Count("select count(distinct phoneextension) from ciscophone"),
              std::to_string(kRounds));
}

TEST_F(ConcurrentChecksTest, OnlyOneOfTwoZonesWithTheSameSipCodeIsStored) {
    const std::string codeUsed =
        StatusError(-1161, "ERROR", "SIP Code already used for another zone");
    // The lambda captures nothing, so it converts to the Handler function pointer that Race takes.
    const auto addZone = [](const QxRequest& request, std::string& body, TThreadDB& db) {
        ProcessZoneManagerCommand(request, body, db);
    };
    // Both zones in a round share the round number as SIP code, with distinct names.
    const auto replies = Race({addZone, addZone}, [](int round, int console) {
        return BuildRequest("ZONEMANAGER", "ADDZONE",
                            {"Zone " + std::to_string(console) + "." + std::to_string(round),
                             std::to_string(round)});
    });
    for (int round = 0; round < kRounds; ++round) {
        Replies sorted = replies[round];
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (Replies{std::string(kStatusOk), codeUsed})) << "round " << round;
    }
    // Exactly one zone per round was kept, each with a distinct code.
    EXPECT_EQ(Count("select count(distinct sipcode) from zone"), std::to_string(kRounds));
    EXPECT_EQ(Count("select count(*) from zone"), std::to_string(kRounds));
}

// A group removed while another console fills it must not keep members that refer to nothing.
TEST_F(ConcurrentChecksTest, AGroupRemovedWhileItIsFilledLeavesNoMembersBehind) {
    for (const std::string name : {"Desk", "Hall", "Lab"}) {
        // The IP is built from the name's length and the name, which only keeps the three phones
        // distinct.
        ASSERT_EQ(Ask("ADDCISCOPHONE",
                      {name, name, "10.9.9." + std::to_string(name.size()) + name, "", "", "-1"}),
                  "");
    }
    const auto updateMembers = [](const QxRequest& request, std::string& body, TThreadDB& db) {
        ProcessZoneManagerCommand(request, body, db);
    };
    const auto group = [](int round) { return "Group " + std::to_string(round); };
    // Console 0 sets the round's group to hold all three phones while console 1 removes that
    // group. The prepare step adds the group before each round.
    Race(
        {updateMembers, RemoveCiscoZone},
        [&](int round, int console) {
            if (console == 1) {
                return BuildRequest("DEVICEMANAGER", "REMOVECISCOZONE", {group(round)});
            }
            return MembersRequest(group(round), {"Desk", "Hall", "Lab"});
        },
        [&](int round) {
            Ask("ADDCISCOZONE", {group(round), "239.1.1.1", "20480", "10.0.0.1", "1", "50"});
        });
    // Whichever command ran first, no group and no membership may remain after all rounds.
    EXPECT_EQ(Count("select count(*) from ciscozone"), "0");
    EXPECT_EQ(Count("select count(*) from ciscophonezone"), "0");
}

}  // namespace
}  // namespace zentrana::test
