/*
 * Checks the two parsers of CUCM answers. ParseDeviceList reads every Value element of an SQL
 * answer in document order and groups the values three at a time into name, description and device
 * pool. ParseRegisteredDevices collects the devices listed under each node of a RisPort answer.
 * Values builds a bare answer of Value rows, and FakeCucm supplies the answers that the fake
 * server sends. A device-list failure shows as an empty optional; a RisPort failure shows as
 * parsed set to false with an error text.
 */
#include "service/axl/axlresponses.h"

#include <gtest/gtest.h>

#include "tests/support/fakecucm.h"

namespace zentrana {
namespace {

using test::FakeCucm;
using test::FakeDevice;
using test::FakeRegistration;

// Wraps each value in a row and Value element of its own, in the order given, so {"a","b"} gives
// <return><row><Value>a</Value></row><row><Value>b</Value></row></return>. Values go in unescaped,
// so they must not hold markup.
std::string Values(const std::vector<std::string>& values) {
    std::string text = "<return>";
    for (const std::string& value : values) {
        text += "<row><Value>" + value + "</Value></row>";
    }
    return text + "</return>";
}

// One parameter set. label names the generated test, response is the raw text handed to the
// parser, and expected holds each parsed device as its three fields in order.
struct DeviceListCase {
    const char* label;
    std::string response;
    std::vector<std::vector<std::string>> expected;  // name, description, devicepool
};

class DeviceListParsing : public ::testing::TestWithParam<DeviceListCase> {};

// The SQL answer carries no address, so every device must come back with an empty ipaddress.
// Comparing whole triples makes a shift by one value show up as a mismatch.
TEST_P(DeviceListParsing, TakesValuesThreeAtATime) {
    const std::optional<TCiscoAXLPhoneList> devices = ParseDeviceList(GetParam().response);
    ASSERT_TRUE(devices.has_value());
    std::vector<std::vector<std::string>> found;
    for (const TCiscoAXLPhoneRec& device : *devices) {
        found.push_back({device.name, device.description, device.devicepool});
        EXPECT_EQ(device.ipaddress, "");
    }
    EXPECT_EQ(found, GetParam().expected);
}

// A five-value answer yields one device because the last two values make no full triple. A
// document without Value elements yields a present but empty list. Value elements count at any
// depth, entities are decoded, and an empty <Value/> is an empty field. The label becomes the test
// name, so it must be a valid gtest name.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceListParsing,
    ::testing::Values(
        DeviceListCase{"Triples",
                       Values({"SEP1", "Lobby", "{pool-1}", "SEP2", "Hall", "{pool-2}"}),
                       {{"SEP1", "Lobby", "{pool-1}"}, {"SEP2", "Hall", "{pool-2}"}}},
        DeviceListCase{"IncompleteLastGroupIgnored",
                       Values({"SEP1", "Lobby", "{pool-1}", "SEP2", "Hall"}),
                       {{"SEP1", "Lobby", "{pool-1}"}}},
        DeviceListCase{"NoValueElements", "<return><row><name>SEP1</name></row></return>", {}},
        DeviceListCase{"ValuesAtAnyDepthInDocumentOrder",
                       "<a><Value>SEP1</Value><b><c><Value>R&amp;D</Value></c></b>"
                       "<Value/></a>",
                       {{"SEP1", "R&D", ""}}},
        DeviceListCase{"CucmAnswer",
                       FakeCucm::SqlAnswer({{"SEP001122334455", "Lobby <east>", "{1A2B}"}}),
                       {{"SEP001122334455", "Lobby <east>", "{1A2B}"}}}),
    [](const auto& info) { return std::string(info.param.label); });

// Text that does not parse, whether empty or an unclosed page, gives no value rather than an empty
// list, so a broken answer can be told apart from one with no devices.
TEST(DeviceListParsingErrors, TextThatIsNotXmlGivesNothing) {
    EXPECT_FALSE(ParseDeviceList("").has_value());
    EXPECT_FALSE(ParseDeviceList("<html><body>Service Unavailable").has_value());
}

std::vector<std::string> NamesAndAddresses(const TRisPortAnswer& answer) {
    std::vector<std::string> found;
    for (const TRisPortDevice& device : answer.devices) {
        found.push_back(device.name + "=" + device.ipaddress + "/" + device.status);
    }
    return found;
}

// CUCM lists the devices of each node of the cluster under a CmDevices element of its own.
TEST(RegisteredDevicesParsing, ReadsTheDevicesOfEveryNodeInDocumentOrder) {
    // node-c has no devices, and that must not stop the walk over the later nodes. A registration
    // given without a status comes back as Registered; SEP2's explicit UnRegistered is kept.
    const std::string answer = FakeCucm::SelectAnswer(
        {"node-a", "node-b", "node-c"}, {{"SEP1", "10.1.2.3", "node-a"},
                                         {"SEP2", "10.1.2.4", "node-b", "UnRegistered"},
                                         {"SEP3", "10.1.2.5", "node-b"}});
    const TRisPortAnswer parsed = ParseRegisteredDevices(answer);
    ASSERT_TRUE(parsed.parsed) << parsed.error;
    EXPECT_EQ(NamesAndAddresses(parsed),
              (std::vector<std::string>{"SEP1=10.1.2.3/Registered", "SEP2=10.1.2.4/UnRegistered",
                                        "SEP3=10.1.2.5/Registered"}));
}

// A node list without devices is a valid answer: parsed stays true and the list is empty, unlike
// an answer that has no device list at all.
TEST(RegisteredDevicesParsing, NodesWithoutDevicesGiveAnEmptyList) {
    const TRisPortAnswer parsed = ParseRegisteredDevices(FakeCucm::SelectAnswer({"node-a"}, {}));
    EXPECT_TRUE(parsed.parsed) << parsed.error;
    EXPECT_TRUE(parsed.devices.empty());
}

// A SOAP fault, non-XML text and empty text must each clear parsed and leave an error text. The
// response is streamed so the failing input is named.
TEST(RegisteredDevicesParsing, AnswerWithoutDeviceListOrNotXmlIsAnError) {
    for (const std::string& response : {std::string("<Fault><faultstring>x</faultstring></Fault>"),
                                        std::string("not xml"), std::string()}) {
        const TRisPortAnswer parsed = ParseRegisteredDevices(response);
        EXPECT_FALSE(parsed.parsed) << response;
        EXPECT_FALSE(parsed.error.empty()) << response;
    }
}

}  // namespace
}  // namespace zentrana
