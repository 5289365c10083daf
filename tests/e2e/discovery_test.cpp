// Phone discovery through the running service: a fake CUCM over HTTPS, a console that picks a
// discovered phone, and the notification when CUCM reports the phone at a new address.
#include <chrono>
#include <thread>

#include "service/protocol/envelope.h"
#include "tests/e2e/servicefixture.h"
#include "tests/support/fakecucm.h"

namespace zentrana::test {
namespace {

const std::string kUpdated = BuildNotification("DEVICEMANAGER", "CISCOAXLUPDATED");

class E2eDiscovery : public ServiceFixture {
  protected:
    void SetUp() override {
        certificate_ = MakeTestCertificate(certificates_.path(), "cucm");
        cucm_ = std::make_unique<FakeCucm>(certificate_);
        cucm_->SetDevices(
            {{"SEP000000000001", "Front desk", "1"}, {"SEP000000000002", "Hall", "1"}});
        cucm_->SetRegistrations({{"SEP000000000001", "127.0.1.9", "cucm-node-1"}});
        cucm_->RequireCredentials("axluser", "axlpass");
        WriteWholeFile(
            Home() / "zentrana.ini",
            "[Main]\nCiscoAXLIP=127.0.0.1\nCiscoAXLPort=" + std::to_string(cucm_->port()) +
                "\nCiscoAXLUser=axluser\nCiscoAXLPassword=axlpass\nCiscoAXLCAFile=" +
                certificate_.certFile.string() + "\n");
    }

    std::string Command(const std::string& command, const std::vector<std::string>& values = {}) {
        return Ask(BuildRequest("DEVICEMANAGER", command, values));
    }

    // Asks for the discovered phones until the list holds text, or the time runs out.
    std::string WaitForDiscovered(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string list;
        while (std::chrono::steady_clock::now() < deadline) {
            list = Command("LISTAXLPHONES");
            if (list.find(text) != std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return list;
    }

    TempDir certificates_;
    TestCertificate certificate_;
    std::unique_ptr<FakeCucm> cucm_;
};

TEST_F(E2eDiscovery, PickedPhonesFollowTheirAddressAndTheConsoleIsTold) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    const std::string list = WaitForDiscovered("127.0.1.9");
    ASSERT_NE(list.find("SEP000000000001"), std::string::npos) << list;
    EXPECT_NE(list.find("SEP000000000002"), std::string::npos) << list;

    // The console ticks the first phone: PHONECOUNT, then one element per phone.
    const std::string select =
        "<QXAPPCLIENT><QXOBJECT NAME=\"DEVICEMANAGER\"></QXOBJECT><QXCOMMAND "
        "NAME=\"SELECTAXLPHONES\"></QXCOMMAND><PARAMETERS PHONECOUNT=\"1\"></PARAMETERS><ZONE "
        "NAME=\"SEP000000000001\" DESCRIPTION=\"Front desk\" IPADDRESS=\"127.0.1.9\"></ZONE>"
        "</QXAPPCLIENT>";
    EXPECT_EQ(Ask(select), Reply("DEVICEMANAGER", "SELECTAXLPHONES", kStatusOkBody));
    EXPECT_NE(Command("GETCISCOPHONE", {"Front desk"}).find("127.0.1.9"), std::string::npos);

    // CUCM now reports the phone elsewhere; the options command starts a pass at once.
    cucm_->SetRegistrations({{"SEP000000000001", "127.0.1.10", "cucm-node-1"}});
    Console().Send(
        BuildRequest("DEVICEMANAGER", "AXLSETOPTIONS",
                     {"127.0.0.1", std::to_string(cucm_->port()), "axluser", "axlpass"}));
    bool told = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!told && std::chrono::steady_clock::now() < deadline) {
        const auto message = Console().Receive(Milliseconds(500));
        told = message && *message == kUpdated;
    }
    EXPECT_TRUE(told) << "no CISCOAXLUPDATED notification";
    EXPECT_NE(Command("GETCISCOPHONE", {"Front desk"}).find("127.0.1.10"), std::string::npos);
    // Stopping flushes the log, so every line written is on disk for the check.
    ASSERT_EQ(StopService(), 0);
    EXPECT_EQ(NewestLog().find("axlpass"), std::string::npos);
}

}  // namespace
}  // namespace zentrana::test
