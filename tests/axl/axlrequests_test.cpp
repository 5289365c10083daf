// What the discovery thread sends to CUCM, as a fake CUCM receives it.
#include <gtest/gtest.h>

#include "service/axl/soapenvelopes.h"
#include "tests/axl/axlfixture.h"

namespace zentrana::test {
namespace {

using AXLRequests = AXLDiscoveryTest;

TEST_F(AXLRequests, CarryTheSoapHeadersBasicAuthenticationAndBothEnvelopes) {
    FakeCucm& publisher = AddServer();
    publisher.RequireCredentials(kAxlUser, kAxlPassword);
    publisher.SetDevices({{"SEP001122334455", "Lobby", "{pool}"}, {"SEP0A0B0C0D0E0F", "", ""}});
    Start(publisher);
    ASSERT_TRUE(WaitForLoaded());

    const std::vector<RecordedRequest> requests = publisher.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, BuildExecuteSQLEnvelope());
    EXPECT_EQ(requests[1].body,
              BuildSelectCmDeviceEnvelope({"SEP001122334455", "SEP0A0B0C0D0E0F"}));
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/realtimeservice/services/RisPort");
        const auto header = [&request](const char* name) {
            EXPECT_EQ(request.headers.count(name), 1u) << name;
            return request.Header(name);
        };
        EXPECT_EQ(header("Accept"), "text/xml");
        EXPECT_EQ(header("Accept-Encoding"), "gzip;deflate");
        EXPECT_EQ(header("Content-Type"), "txt/xml; charset=ISO-8859-1");
        EXPECT_EQ(header("SOAPACTION"),
                  "http://schemas.cisco.com/ast/soap/action/#RisPort#SelectCmDevice");
        // Sent with the first request, without waiting for a challenge.
        EXPECT_EQ(header("Authorization"), "Basic YXhsdXNlcjpheGwtczNjcmV0");
        EXPECT_EQ(header("Host"), "127.0.0.1:" + std::to_string(publisher.port()));
        EXPECT_EQ(request.headers.count("Expect"), 0u);
    }
}

struct BatchCase {
    int devices;
    std::vector<std::size_t> batchSizes;
    std::vector<std::string> batchLogs;
};

class AXLBatches : public AXLDiscoveryTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(AXLBatches, RisPortIsAskedForAtMost200NamesPerRequest) {
    const std::vector<FakeDevice> devices = NumberedDevices(GetParam().devices);
    FakeCucm& publisher = AddServer();
    publisher.SetDevices(devices);
    Start(publisher);
    ASSERT_TRUE(WaitForLoaded());

    std::vector<std::size_t> sizes;
    std::vector<std::string> requested;
    for (const std::vector<std::string>& batch : publisher.SelectedNames()) {
        sizes.push_back(batch.size());
        requested.insert(requested.end(), batch.begin(), batch.end());
    }
    EXPECT_EQ(sizes, GetParam().batchSizes);
    ASSERT_EQ(requested.size(), devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(requested[i], devices[i].name);
    }
    std::vector<std::string> logged;
    for (const std::string& line : LogLinesContaining("Retrieving phones ")) {
        logged.push_back(line.substr(line.find("Retrieving phones ")));
    }
    EXPECT_EQ(logged, GetParam().batchLogs);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AXLBatches,
                         ::testing::Values(BatchCase{1, {1}, {"Retrieving phones 0 to 0"}},
                                           BatchCase{200, {200}, {"Retrieving phones 0 to 199"}},
                                           BatchCase{201,
                                                     {200, 1},
                                                     {"Retrieving phones 0 to 199",
                                                      "Retrieving phones 200 to 200"}}),
                         [](const auto& info) { return std::to_string(info.param.devices); });

TEST_F(AXLRequests, EachCallManagerIsAskedWithItsOwnCredentials) {
    FakeCucm& publisher = AddServer();
    FakeCucm& callManager = AddServer();
    publisher.RequireCredentials(kAxlUser, kAxlPassword);
    publisher.SetDevices(NumberedDevices(2));
    callManager.RequireCredentials("cm2user", "cm2-pw");
    AddCallManager(callManager, "127.0.0.1", "cm2user", "cm2-pw");
    Start(publisher);
    ASSERT_TRUE(WaitForLoaded());

    const std::vector<RecordedRequest> requests = callManager.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic Y20ydXNlcjpjbTItcHc=");
    EXPECT_EQ(callManager.SelectedNames().size(), 1u);
}

// The address is a host, never part of the path or the query.
TEST_F(AXLRequests, AddressThatIsNoHostNameIsRefusedWithoutARequest) {
    FakeCucm& publisher = AddServer();
    publisher.SetDevices(NumberedDevices(1));
    AddCallManager(publisher, "127.0.0.1/admin?x=", "cm", "pw");
    Start(publisher);
    ASSERT_TRUE(WaitForLog("Finished matching phone names to IP addresses"));

    EXPECT_EQ(publisher.RequestCount(), 2u);
    EXPECT_EQ(TimesLogged("Error sending command to Cisco AXL to match phone IPs: Invalid "
                          "address 127.0.0.1/admin?x=:" +
                          std::to_string(publisher.port())),
              11u);
}

TEST_F(AXLRequests, NoDevicesMeansNoRisPortRequest) {
    FakeCucm& publisher = AddServer();
    FakeCucm& callManager = AddServer();
    AddCallManager(callManager, "127.0.0.1", "cm", "pw");
    Start(publisher);
    ASSERT_TRUE(WaitForLoaded());

    EXPECT_EQ(publisher.RequestCount(), 1u);
    EXPECT_EQ(callManager.RequestCount(), 0u);
    EXPECT_TRUE(thread_->GetCurrentPhoneList().empty());
    EXPECT_EQ(LogLinesContaining("CiscoAXLThread: 0 phones returned").size(), 1u);
    EXPECT_TRUE(LogLinesContaining("Retrieving phones").empty());
}

// ---- certificates ---------------------------------------------------------------------------

struct CertificateCase {
    const char* label;
    bool serverUsesTrustedCertificate;
    bool useCaFile;
    bool verify;
    bool accepted;
};

class AXLCertificates : public AXLDiscoveryTest,
                        public ::testing::WithParamInterface<CertificateCase> {};

TEST_P(AXLCertificates, ServerCertificateIsVerifiedUnlessTurnedOff) {
    const CertificateCase& c = GetParam();
    FakeCucm& publisher = AddServer(c.serverUsesTrustedCertificate ? trusted_ : untrusted_);
    publisher.SetDevices(NumberedDevices(1));
    tls_ = {c.verify, c.useCaFile ? trusted_.certFile.string() : std::string()};
    Start(publisher);

    const std::string refused =
        "CiscoAXLThread: The certificate of 127.0.0.1:" + std::to_string(publisher.port()) +
        " could not be verified: ";
    if (c.accepted) {
        ASSERT_TRUE(WaitForLoaded());
        EXPECT_EQ(publisher.RequestCount(), 2u);
        EXPECT_TRUE(LogLinesContaining(refused).empty());
        return;
    }
    // Both attempts fail as a failed POST; the settings to look at are named once.
    ASSERT_TRUE(WaitForLog("Error sending command to Cisco AXL to retrieve phone list ", 1));
    EXPECT_EQ(publisher.RequestCount(), 0u);
    EXPECT_EQ(
        LogLinesContaining("Error sending command to Cisco AXL to retrieve phone list: ").size(),
        1u);
    const std::vector<std::string> lines = LogLinesContaining(refused);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(". Set CiscoAXLCAFile to a PEM file that holds its certificate, or "
                            "CiscoAXLVerifyCert=0 to skip the check."),
              std::string::npos)
        << lines[0];
    EXPECT_FALSE(thread_->isloaded());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AXLCertificates,
    ::testing::Values(CertificateCase{"TrustedByCaFile", true, true, true, true},
                      CertificateCase{"OtherCertificate", false, true, true, false},
                      CertificateCase{"UnknownToTheSystem", true, false, true, false},
                      CertificateCase{"VerificationOff", false, true, false, true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zentrana::test
