// Phones added from CUCM data follow their devices' descriptions and addresses.
#include <gtest/gtest.h>

#include "service/protocol/envelope.h"
#include "tests/axl/axlfixture.h"

namespace zentrana::test {
namespace {

using Strings = std::vector<std::string>;

// Seeds ciscophone rows straight into the database, starts discovery against a FakeCucm publisher,
// then reads the rows back to see what the sync changed.
class AXLPhoneSync : public AXLDiscoveryTest {
  protected:
    // A ciscophone row; an axlphonename of "<null>" stores NULL.
    void StorePhone(const std::string& phonename, const std::string& phoneip,
                    const std::string& axlphonename, const std::string& axlphonedesc,
                    const std::string& axlipaddress) {
        TThreadDB db;
        // The id comes from NextIdentity, so rows keep insertion order for Phones(). The extension
        // and volume columns get fixed values that play no part in the matching.
        DbQuery insert(
            "insert into ciscophone(ciscophoneid,phonename,phoneip,phoneextension,phonevolume,"
            "axlphonename,axlphonedesc,axlipaddress) values (" +
            NextIdentity("ciscophone", "ciscophoneid") +
            ",:phonename,:phoneip,'AXL',-1,:axlphonename,:axlphonedesc,:axlipaddress)");
        insert.SetParam("phonename", phonename);
        insert.SetParam("phoneip", phoneip);
        // The "<null>" marker stores a real NULL, so a case can check NULL apart from an empty
        // name; the Kitchen and Garage rows below show that neither one matches any device.
        insert.SetParam("axlphonename",
                        axlphonename == "<null>" ? DbValue{} : DbValue{axlphonename});
        insert.SetParam("axlphonedesc", axlphonedesc);
        insert.SetParam("axlipaddress", axlipaddress);
        Exec(db, insert);
    }

    // Ordered by ciscophoneid, so the rows come back in the order StorePhone made them. A NULL
    // column reads as empty text, as the expected Kitchen row shows.
    std::vector<Strings> Phones() {
        TThreadDB db;
        return Rows(db,
                    "select phonename,phoneip,axlphonename,axlphonedesc,axlipaddress from "
                    "ciscophone order by ciscophoneid");
    }

    // Devices are name, description and pool; registrations are name, address and node. The caller
    // still has to pass the server to Start.
    FakeCucm& PublisherWith(const std::vector<FakeDevice>& devices,
                            const std::vector<FakeRegistration>& registrations) {
        FakeCucm& publisher = AddServer();
        publisher.SetDevices(devices);
        publisher.SetRegistrations(registrations);
        return publisher;
    }
};

// SEP1's description and address both changed, so phonename, phoneip and the stored CUCM copies
// all take the new values. SEP2 is unchanged. SEP8 is no longer listed but is kept. Kitchen,
// stored with a NULL name, is not tied to SEP3 even though their descriptions match. Garage's
// empty name is not tied to the nameless device.
TEST_F(AXLPhoneSync, ChangedDeviceUpdatesItsPhoneAndTellsTheConsole) {
    StorePhone("Old lobby", "10.9.9.9", "SEP1", "Old lobby", "10.9.9.9");
    StorePhone("Hall", "10.0.0.2", "SEP2", "Hall", "10.0.0.2");
    StorePhone("Gone", "10.0.0.8", "SEP8", "Gone", "10.0.0.8");
    StorePhone("Kitchen", "10.0.0.3", "<null>", "", "");
    StorePhone("Garage", "10.0.0.4", "", "", "");
    FakeCucm& publisher = PublisherWith({{"SEP1", "Lobby", "{p}"},
                                         {"SEP2", "Hall", "{p}"},
                                         {"SEP3", "Kitchen", "{p}"},
                                         {"", "Garage", "{p}"}},
                                        {{"SEP1", "10.0.0.1", "cucm-node-1"},
                                         {"SEP2", "10.0.0.2", "cucm-node-1"},
                                         {"SEP3", "10.0.0.30", "cucm-node-1"}});
    Start(publisher);
    ASSERT_TRUE(WaitForLoaded());

    EXPECT_EQ(Phones(), (std::vector<Strings>{{"Lobby", "10.0.0.1", "SEP1", "Lobby", "10.0.0.1"},
                                              {"Hall", "10.0.0.2", "SEP2", "Hall", "10.0.0.2"},
                                              {"Gone", "10.0.0.8", "SEP8", "Gone", "10.0.0.8"},
                                              {"Kitchen", "10.0.0.3", "", "", ""},
                                              {"Garage", "10.0.0.4", "", "", ""}}));
    // Only SEP1 changed, and the console is told once for the pass.
    EXPECT_EQ(PhonesChangedCalls(), 1);
}

// phonename differs from the description, yet nothing changes. The device is compared with the
// stored axlphonedesc and axlipaddress, not with the name the user gave the phone, so the user's
// name survives and no notice is sent.
TEST_F(AXLPhoneSync, UnchangedDevicesTouchNothingAndTellNobody) {
    StorePhone("My hall phone", "10.0.0.2", "SEP2", "Hall", "10.0.0.2");
    FakeCucm& publisher =
        PublisherWith({{"SEP2", "Hall", "{p}"}}, {{"SEP2", "10.0.0.2", "cucm-node-1"}});
    Start(publisher);
    ASSERT_TRUE(WaitForLoaded());

    EXPECT_EQ(Phones(),
              (std::vector<Strings>{{"My hall phone", "10.0.0.2", "SEP2", "Hall", "10.0.0.2"}}));
    EXPECT_EQ(PhonesChangedCalls(), 0);
}

// An empty device list is published, but phones are only updated from devices that are listed.
TEST_F(AXLPhoneSync, EmptyDeviceListLeavesThePhonesAlone) {
    StorePhone("Lobby", "10.0.0.1", "SEP1", "Lobby", "10.0.0.1");
    FakeCucm& publisher = PublisherWith({}, {});
    Start(publisher);
    ASSERT_TRUE(WaitForLoaded());

    EXPECT_EQ(Phones(), (std::vector<Strings>{{"Lobby", "10.0.0.1", "SEP1", "Lobby", "10.0.0.1"}}));
    EXPECT_EQ(PhonesChangedCalls(), 0);
}

TEST_F(AXLPhoneSync, FailedPassLeavesThePhonesAlone) {
    StorePhone("Old lobby", "10.9.9.9", "SEP1", "Old lobby", "10.9.9.9");
    FakeCucm& publisher =
        PublisherWith({{"SEP1", "Lobby", "{p}"}}, {{"SEP1", "10.0.0.1", "cucm-node-1"}});
    // This call manager fails the address lookup, so the pass fails even though the publisher has
    // new data for SEP1.
    FakeCucm& callManager = AddServer();
    callManager.FailRequests(-1);
    AddCallManager(callManager, "127.0.0.1", "cm", "pw");
    Start(publisher);
    // Waits for the pass's closing log line, which is written even when the lookup fails, and then
    // checks that the stored phone and the notice count are untouched.
    ASSERT_TRUE(WaitForLog("Finished matching phone names to IP addresses"));

    EXPECT_EQ(Phones(),
              (std::vector<Strings>{{"Old lobby", "10.9.9.9", "SEP1", "Old lobby", "10.9.9.9"}}));
    EXPECT_EQ(PhonesChangedCalls(), 0);
}

}  // namespace
}  // namespace zentrana::test
