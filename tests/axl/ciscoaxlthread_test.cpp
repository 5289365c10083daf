/*
 * Runs TCiscoAXLThread against FakeCucm servers through whole discovery passes. A pass loads the
 * device list from the publisher with one SQL request, then asks servers for device addresses in
 * batches, and publishes a list of name, description and address. The tests cover which server and
 * node gives an address, retries and failures of each request, what gets logged, keeping the old
 * list when a pass fails, UpdateConnection starting a pass, and ending the thread in the middle of
 * a request. The fixture's log helpers read what the thread wrote.
 */
#include "service/axl/ciscoaxlthread.h"

#include <gtest/gtest.h>

#include "service/axl/soapenvelopes.h"
#include "service/host/globals.h"
#include "tests/axl/axlfixture.h"

namespace zentrana::test {
namespace {

using AXLThread = AXLDiscoveryTest;
using Strings = std::vector<std::string>;

// The text of each log line that contains one of the parts, without its time stamp.
Strings Texts(const Strings& lines, const Strings& parts) {
    Strings texts;
    for (const std::string& line : lines) {
        for (const std::string& part : parts) {
            // find gives the first position of the part, and substr keeps the line from there. For
            // example, "[t] CiscoAXLThread: 3 phones returned" becomes "CiscoAXLThread: 3 phones
            // returned". A line that matches no part is left out.
            const std::size_t at = line.find(part);
            if (at != std::string::npos) {
                texts.push_back(line.substr(at));
                // Stops at the first matching part, so a line that holds two parts is taken only
                // once.
                break;
            }
        }
    }
    return texts;
}

// No call manager is added, so the publisher itself answers the address lookup. SEP…1 is found on
// node-a and SEP…3 on node-b, while SEP…2 has no registration and is published without an address.
TEST_F(AXLThread, PassPublishesTheDevicesWithTheirAddressesFromEveryNode) {
    FakeCucm& publisher = AddServer();
    publisher.SetDevices({{"SEP000000000001", "Lobby", "{pool-1}"},
                          {"SEP000000000002", "Hall", "{pool-2}"},
                          {"SEP000000000003", "Store", "{pool-2}"}});
    // Each node lists its own devices; the second node's devices need their addresses too.
    publisher.SetNodes({"node-a", "node-b"});
    publisher.SetRegistrations(
        {{"SEP000000000001", "10.1.2.3", "node-a"}, {"SEP000000000003", "10.1.2.5", "node-b"}});
    Start(publisher);
    ASSERT_TRUE(WaitForLoaded());

    const TCiscoAXLPhoneList list = thread_->GetCurrentPhoneList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "SEP000000000001");
    EXPECT_EQ(list[0].description, "Lobby");
    EXPECT_EQ(list[0].ipaddress, "10.1.2.3");
    EXPECT_EQ(list[0].devicepool, "");  // not part of the published list
    EXPECT_EQ(list[1].ipaddress, "");
    EXPECT_EQ(list[2].description, "Store");
    EXPECT_EQ(list[2].ipaddress, "10.1.2.5");
    // The lines in order are the list load, its count, the start of matching, one batch covering
    // indexes 0 to 2, and the end. The second count, 2, is the number of devices that got an
    // address, not the size of the list.
    EXPECT_EQ(Texts(LogLines(), {"CiscoAXLThread: ", "Retrieving phones"}),
              (Strings{"CiscoAXLThread: Loading phone list from Cisco AXL",
                       "CiscoAXLThread: 3 phones returned",
                       "CiscoAXLThread: Matching phone names to IP addresses",
                       "Retrieving phones 0 to 2", "CiscoAXLThread: 2 phones returned",
                       "CiscoAXLThread: Finished matching phone names to IP addresses"}));
}

TEST_F(AXLThread, FirstServerAndFirstItemToReportADeviceGiveItsAddress) {
    FakeCucm& publisher = AddServer();
    FakeCucm& first = AddServer();
    FakeCucm& second = AddServer();
    // Four devices numbered from 1, SEP000000000001 to SEP000000000004, as the expected list
    // shows.
    publisher.SetDevices(NumberedDevices(4, 1));
    publisher.SetRegistrations({{"SEP000000000001", "10.0.0.1", "cucm-node-1"}});
    first.SetRegistrations({{"SEP000000000001", "10.0.1.1", "cucm-node-1"},
                            {"SEP000000000002", "10.0.1.2", "cucm-node-1"}});
    second.SetNodes({"node-a", "node-b"});
    second.SetRegistrations({{"SEP000000000002", "10.0.2.2", "node-a"},
                             {"SEP000000000003", "10.0.2.3", "node-a"},
                             {"SEP000000000003", "10.0.2.99", "node-b"}});
    AddCallManager(first, "127.0.0.1", "cm", "pw");
    AddCallManager(second, "localhost", "cm", "pw");
    Start(publisher);
    ASSERT_TRUE(WaitForLoaded());

    EXPECT_EQ(PublishedAddresses(), (Strings{"SEP000000000001=10.0.0.1", "SEP000000000002=10.0.1.2",
                                             "SEP000000000003=10.0.2.3", "SEP000000000004="}));
    EXPECT_EQ(first.SelectedNames().size(), 1u);
    EXPECT_EQ(second.SelectedNames().size(), 1u);
}

TEST_F(AXLThread, PublisherThatRefusesIsAskedTwiceAndNothingIsPublished) {
    FakeCucm& publisher = AddServer();
    publisher.SetDevices(NumberedDevices(2));
    // Every request fails here. The device list is asked for twice in all; the two expected lines
    // differ only in the colon before the HTTP status.
    publisher.FailRequests(-1);
    Start(publisher);
    // The "0 phones returned" line is written even when the list could not be fetched, so it marks
    // the end of the failed pass.
    ASSERT_TRUE(WaitForLog("CiscoAXLThread: 0 phones returned"));

    EXPECT_EQ(publisher.RequestCount(), 2u);
    EXPECT_EQ(LogLinesContaining("CiscoAXLThread: Error sending command to Cisco AXL to retrieve "
                                 "phone list: HTTP/1.1 500 Internal Server Error")
                  .size(),
              1u);
    EXPECT_EQ(LogLinesContaining("CiscoAXLThread: Error sending command to Cisco AXL to retrieve "
                                 "phone list HTTP/1.1 500 Internal Server Error")
                  .size(),
              1u);
    // Error, request and answer, each on a line of its own.
    EXPECT_NE(
        WholeLog().find("Internal Server Error\r\n" + BuildExecuteSQLEnvelope() + "\r\n<?xml"),
        std::string::npos);
    // Without a list, no address matching starts, the thread stays unloaded and it publishes
    // nothing.
    EXPECT_TRUE(LogLinesContaining("Matching phone names").empty());
    EXPECT_FALSE(thread_->isloaded());
    EXPECT_TRUE(thread_->GetCurrentPhoneList().empty());
}

TEST_F(AXLThread, PublisherThatRefusesOnceIsAskedAgain) {
    FakeCucm& publisher = AddServer();
    publisher.SetDevices(NumberedDevices(2));
    // The list request fails once and then succeeds, and one address batch follows: 2 + 1 = 3
    // requests and a single error line.
    publisher.FailRequests(1);
    Start(publisher);
    ASSERT_TRUE(WaitForLoaded());

    EXPECT_EQ(publisher.RequestCount(), 3u);
    EXPECT_EQ(thread_->GetCurrentPhoneList().size(), 2u);
    EXPECT_EQ(
        LogLinesContaining("Error sending command to Cisco AXL to retrieve phone list").size(), 1u);
}

// An answer to the list request that does not parse ends the pass after one request. It is not
// retried, no count is logged, the thread stays unloaded, and the log shows the received text.
TEST_F(AXLThread, DeviceListThatIsNotXmlEndsThePass) {
    FakeCucm& publisher = AddServer();
    publisher.SetSqlAnswer("<html>Service Unavailable");
    Start(publisher);
    ASSERT_TRUE(WaitForLog("CiscoAXLThread: Error parsing response: <html>Service Unavailable"));

    EXPECT_EQ(publisher.RequestCount(), 1u);
    EXPECT_TRUE(LogLinesContaining("phones returned").empty());
    EXPECT_FALSE(thread_->isloaded());
}

// A batch whose answer cannot be read leaves its devices without address; the others go on.
TEST_F(AXLThread, RisPortAnswerThatIsNotXmlSkipsTheBatch) {
    // 201 devices make two batches, 200 and 1, hence two selects. Both answers fail to parse, and
    // each logs the sent envelope and the received text. All 201 devices are still published, none
    // with an address.
    FakeCucm& publisher = AddServer();
    publisher.SetDevices(NumberedDevices(201));
    publisher.SetSelectAnswer("<html>busy</html>");
    Start(publisher);
    ASSERT_TRUE(WaitForLoaded());

    EXPECT_EQ(publisher.SelectedNames().size(), 2u);
    const Strings errors = LogLinesContaining("CiscoAXLThread: Error parsing AXL response: ");
    ASSERT_EQ(errors.size(), 2u);
    const std::string log = WholeLog();
    EXPECT_NE(log.find("\r\nSent: <soapenv:Envelope"), std::string::npos);
    EXPECT_NE(log.find("\r\nReceived: <html>busy</html>"), std::string::npos);
    EXPECT_EQ(thread_->GetCurrentPhoneList().size(), 201u);
}

// Each failure of the first call manager is logged with its HTTP status. Only after the retries
// run out is the next server asked; it supplies SEP…0's address, and no server reports SEP…1.
TEST_F(AXLThread, UnreachableCallManagerIsRetriedThenTheNextServerIsAsked) {
    FakeCucm& publisher = AddServer();
    FakeCucm& failing = AddServer();
    FakeCucm& next = AddServer();
    publisher.SetDevices(NumberedDevices(2));
    failing.FailRequests(-1);
    next.SetRegistrations({{"SEP000000000000", "10.0.0.7", "cucm-node-1"}});
    AddCallManager(failing, "127.0.0.1", "cm-user", "cm-s3cret-pw");
    AddCallManager(next, "localhost", "cm-user", "cm-s3cret-pw");
    Start(publisher);
    ASSERT_TRUE(WaitForLoaded());

    EXPECT_EQ(failing.RequestCount(), 11u);  // the first attempt and ten retries
    EXPECT_EQ(TimesLogged("CiscoAXLThread: Error sending command to Cisco AXL to match "
                          "phone IPs: HTTP/1.1 500 Internal Server Error"),
              11u);
    EXPECT_EQ(PublishedAddresses(), (Strings{"SEP000000000000=10.0.0.7", "SEP000000000001="}));

    // The failure lines carry the request and the answer, never a credential.
    const std::string log = WholeLog();
    // The body of the failed answer reaches the log.
    EXPECT_NE(log.find("Service temporarily unavailable"), std::string::npos);
    // Neither the password nor the Authorization header nor its Basic scheme may appear anywhere
    // in the log.
    for (const std::string secret : {"cm-s3cret-pw", "axl-s3cret", "Authorization", "Basic "}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

// The previous list stays when the last server asked fails for good.
TEST_F(AXLThread, PassWhoseLastServerFailsKeepsThePreviousList) {
    FakeCucm& publisher = AddServer();
    FakeCucm& callManager = AddServer();
    publisher.SetDevices(NumberedDevices(1));
    callManager.SetRegistrations({{"SEP000000000000", "10.0.0.1", "cucm-node-1"}});
    AddCallManager(callManager, "127.0.0.1", "cm", "pw");
    Start(publisher);
    ASSERT_TRUE(WaitForLoaded());
    ASSERT_EQ(PublishedAddresses(), Strings{"SEP000000000000=10.0.0.1"});

    // Second pass: the publisher now lists two devices, but the call manager fails every request.
    // UpdateConnection with unchanged values starts the pass, and the count of 2 waits for the
    // second end line.
    publisher.SetDevices(NumberedDevices(2));
    callManager.FailRequests(-1);
    thread_->UpdateConnection("127.0.0.1", publisher.port(), kAxlUser, kAxlPassword);
    ASSERT_TRUE(WaitForLog("Finished matching phone names to IP addresses", 2));

    // The first pass's one-device list stays published.
    EXPECT_EQ(PublishedAddresses(), Strings{"SEP000000000000=10.0.0.1"});
}

TEST_F(AXLThread, UpdateConnectionStartsAPassWithTheNewValuesAtOnce) {
    FakeCucm& publisher = AddServer();
    publisher.SetDevices(NumberedDevices(1));
    // The fake refuses any other credentials, so a successful load proves the new user and
    // password were sent.
    publisher.RequireCredentials("new-user", "new-password");
    // Not configured yet; the next pass would be a minute away.
    thread_ = TCiscoAXLThread::CreateIt("", 8443, "", "", tls_, FastTimings());
    ASSERT_TRUE(WaitForLog("CiscoAXLThread: Cisco AXL not configured"));

    thread_->UpdateConnection("127.0.0.1", publisher.port(), "new-user", "new-password");
    // Loading within five seconds, with the not-configured line written only once, shows that the
    // new pass ran with the new values.
    ASSERT_TRUE(WaitUntil([this] { return thread_->isloaded(); }, std::chrono::seconds(5)));
    EXPECT_EQ(thread_->GetCurrentPhoneList().size(), 1u);
    EXPECT_EQ(LogLinesContaining("CiscoAXLThread: Cisco AXL not configured").size(), 1u);
}

// The thread ends soon after it is told to, also in the middle of a request, and whoever lets go
// of it last finds it ended.
enum class StopBy { Terminate, ServiceStopping };

// ServiceStopping is a global the thread reacts to. TearDown sets it back to 0 so later tests
// start with a running service.
class AXLThreadStop : public AXLDiscoveryTest, public ::testing::WithParamInterface<StopBy> {
  protected:
    void TearDown() override {
        ServiceStopping = 0;
        AXLDiscoveryTest::TearDown();
    }
};

TEST_P(AXLThreadStop, AbandonsARequestThatIsStillRunning) {
    FakeCucm& publisher = AddServer();
    // The fake holds its answer for 30 s, so the thread is still inside its first request when it
    // is told to stop.
    publisher.SetAnswerDelay(std::chrono::seconds(30));
    Start(publisher);
    ASSERT_TRUE(WaitUntil([&] { return publisher.RequestCount() == 1; }));

    // A weak_ptr observes whether the object has ended without keeping it alive.
    std::weak_ptr<TCiscoAXLThread> running = thread_;
    if (GetParam() == StopBy::Terminate) {
        thread_->Terminate();
    } else {
        ServiceStopping = -1;
    }
    const auto letGo = std::chrono::steady_clock::now();
    // This drops the last reference. Ending must return well within 10 s, destroy the object, send
    // no further request, and log no send error for the abandoned request.
    thread_.reset();
    // Letting go waits for the thread; far less than the 30 s answer shows it gave up.
    EXPECT_LT(std::chrono::steady_clock::now() - letGo, std::chrono::seconds(10));
    EXPECT_TRUE(running.expired());
    EXPECT_EQ(publisher.RequestCount(), 1u);
    EXPECT_TRUE(LogLinesContaining("Error sending command").empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, AXLThreadStop,
                         ::testing::Values(StopBy::Terminate, StopBy::ServiceStopping),
                         [](const auto& info) {
                             return info.param == StopBy::Terminate ? "Terminate"
                                                                    : "ServiceStopping";
                         });

}  // namespace
}  // namespace zentrana::test
