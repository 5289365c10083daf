/*
 * Drives a running service over the console port through zone and group scenarios and compares
 * each whole reply text with the one Reply builds for the same object and command. Every test
 * starts the service through ServiceFixture, sends requests made by BuildRequest or MembersRequest
 * with Ask, and asserts on the steps that later steps depend on. The first test follows group
 * members through phone and group removal, the second follows zone ids across a restart, and the
 * third covers SIP codes and renaming.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ctl/consoleclient.h"
#include "service/protocol/envelope.h"
#include "tests/e2e/servicefixture.h"
#include "tests/support/membersrequest.h"

namespace zentrana::test {
namespace {

using ZonesThroughTheService = ServiceFixture;

// The group name holds quotes and a space, and the not-found error below must quote the name back
// unchanged.
TEST_F(ZonesThroughTheService, GroupMembersFollowPhoneAndGroupRemoval) {
    StartService();
    const std::string group = "Lobby \"Main\"";
    for (const auto& phone :
         std::vector<std::vector<std::string>>{{"Desk", "100", "127.0.1.10", "", "", "-1"},
                                               {"Door", "101", "127.0.1.11", "", "", "-1"}}) {
        ASSERT_EQ(Ask(BuildRequest("DEVICEMANAGER", "ADDCISCOPHONE", phone)),
                  Reply("DEVICEMANAGER", "ADDCISCOPHONE", kStatusOkBody));
    }
    ASSERT_EQ(Ask(BuildRequest("DEVICEMANAGER", "ADDCISCOZONE",
                               {group, "239.1.1.1", "20480", "127.0.0.1", "1", "80"})),
              Reply("DEVICEMANAGER", "ADDCISCOZONE", kStatusOkBody));
    // Door is given before Desk, while the listing shows Desk first: the reply order is not the
    // order given here.
    EXPECT_EQ(Ask(MembersRequest(group, {"Door", "Desk"})),
              Reply("ZONEMANAGER", "UPDATEAVAILABLEPHONES", kStatusOkBody));

    const std::string list = BuildRequest("ZONEMANAGER", "LISTAVAILABLEPHONES", {group});
    EXPECT_EQ(Ask(list), Reply("ZONEMANAGER", "LISTAVAILABLEPHONES",
                               "<ACTIVECOUNT>2</ACTIVECOUNT><ACTIVEDEVICE PLAYERNAME=\"Desk\"/>"
                               "<ACTIVEDEVICE PLAYERNAME=\"Door\"/>"
                               "<AVAILABLECOUNT>0</AVAILABLECOUNT>"));
    // Removing a phone also takes it out of the group: one active member is left, and Door is not
    // listed as available either.
    ASSERT_EQ(Ask(BuildRequest("DEVICEMANAGER", "REMOVECISCOPHONE", {"Door"})),
              Reply("DEVICEMANAGER", "REMOVECISCOPHONE", kStatusOkBody));
    EXPECT_EQ(Ask(list), Reply("ZONEMANAGER", "LISTAVAILABLEPHONES",
                               "<ACTIVECOUNT>1</ACTIVECOUNT><ACTIVEDEVICE PLAYERNAME=\"Desk\"/>"
                               "<AVAILABLECOUNT>0</AVAILABLECOUNT>"));

    ASSERT_EQ(Ask(BuildRequest("DEVICEMANAGER", "REMOVECISCOZONE", {group})),
              Reply("DEVICEMANAGER", "REMOVECISCOZONE", kStatusOkBody));
    // After the group is removed, a listing by its name gives the -1107 not-found error that
    // quotes the name.
    EXPECT_EQ(Ask(list), Reply("ZONEMANAGER", "LISTAVAILABLEPHONES",
                               StatusError(-1107, "WARNING: Zone " + group + " not found")));
    // A new group of the same name starts without members.
    ASSERT_EQ(Ask(BuildRequest("DEVICEMANAGER", "ADDCISCOZONE",
                               {group, "239.1.1.1", "20480", "127.0.0.1", "1", "80"})),
              Reply("DEVICEMANAGER", "ADDCISCOZONE", kStatusOkBody));
    // Desk, the only phone left, shows as available and not as active, so membership does not come
    // back with the name.
    EXPECT_EQ(Ask(list), Reply("ZONEMANAGER", "LISTAVAILABLEPHONES",
                               "<ACTIVECOUNT>0</ACTIVECOUNT><AVAILABLECOUNT>1</AVAILABLECOUNT>"
                               "<AVAILABLEDEVICE PLAYERNAME=\"Desk\"/>"));
}

// Alpha takes id 0 and Beta takes id 1. Beta is removed and the service restarted, so Gamma must
// get id 2: the freed id 1 is not given out again, and the next id survives the restart.
TEST_F(ZonesThroughTheService, GroupIdentitiesAreNotReusedAfterARestart) {
    StartService();
    for (const std::string name : {"Alpha", "Beta"}) {
        ASSERT_EQ(Ask(BuildRequest("DEVICEMANAGER", "ADDCISCOZONE",
                                   {name, "239.1.1.1", "20480", "127.0.0.1", "1", "80"})),
                  Reply("DEVICEMANAGER", "ADDCISCOZONE", kStatusOkBody));
    }
    ASSERT_EQ(Ask(BuildRequest("DEVICEMANAGER", "REMOVECISCOZONE", {"Beta"})),
              Reply("DEVICEMANAGER", "REMOVECISCOZONE", kStatusOkBody));
    // A clean stop with 0 before the restart whose stored ids are checked.
    ASSERT_EQ(StopService(), 0);

    StartService();
    ASSERT_EQ(Ask(BuildRequest("DEVICEMANAGER", "ADDCISCOZONE",
                               {"Gamma", "239.1.1.2", "20482", "127.0.0.1", "1", "80"})),
              Reply("DEVICEMANAGER", "ADDCISCOZONE", kStatusOkBody));
    EXPECT_EQ(Ask(BuildRequest("ZONEMANAGER", "LISTCISCOGROUPS", {})),
              Reply("ZONEMANAGER", "LISTCISCOGROUPS",
                    "<COUNT>2</COUNT><ZONE ZONEID=\"0\" ZONENAME=\"Alpha\"/>"
                    "<ZONE ZONEID=\"2\" ZONENAME=\"Gamma\"/>"));
}

// A second zone with an already used SIP code is refused with -1161, and RENAMEZONE changes both
// the name and the code.
TEST_F(ZonesThroughTheService, ZonesWithSipCodesAreAlwaysAnswered) {
    StartService();
    EXPECT_EQ(Ask(BuildRequest("ZONEMANAGER", "ADDZONE", {"North", "12"})),
              Reply("ZONEMANAGER", "ADDZONE", kStatusOkBody));
    EXPECT_EQ(Ask(BuildRequest("ZONEMANAGER", "ADDZONE", {"South", "12"})),
              Reply("ZONEMANAGER", "ADDZONE",
                    StatusError(-1161, "ERROR", "SIP Code already used for another zone")));
    EXPECT_EQ(Ask(BuildRequest("ZONEMANAGER", "RENAMEZONE", {"North", "Nord \"N\"", "34"})),
              Reply("ZONEMANAGER", "RENAMEZONE", kStatusOkBody));
    // South was refused, so there is one zone, and the quotes of the new name come back as &quot;
    // inside the attribute.
    EXPECT_EQ(Ask(BuildRequest("ZONEMANAGER", "LISTZONES", {})),
              Reply("ZONEMANAGER", "LISTZONES",
                    "<COUNT>1</COUNT><ZONE ZONEID=\"0\" ZONENAME=\"Nord &quot;N&quot;\" "
                    "ENABLED=\"True\" SIPCODE=\"34\"/>"));
}

}  // namespace
}  // namespace zentrana::test
