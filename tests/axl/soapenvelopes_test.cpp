/*
 * Compares the SOAP requests built by BuildExecuteSQLEnvelope and BuildSelectCmDeviceEnvelope with
 * whole expected texts, character for character. kEnvelopeStart, SelectEnvelope and SelectItem
 * rebuild the fixed parts, so each test states only what varies: the number of names and the item
 * for each. Any change of spacing, attribute order or element order in the builders makes these
 * tests fail.
 */
#include "service/axl/soapenvelopes.h"

#include <gtest/gtest.h>

namespace zentrana {
namespace {

// The opening that both requests share, up to and including the Body element.
const std::string kEnvelopeStart =
    R"(<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" )"
    R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><soapenv:Body>)";

// count goes into the arrayType size and must match the number of items; two names give
// SelectItem[2]. The limit of 200 returned devices and selection by name are fixed.
std::string SelectEnvelope(const std::string& count, const std::string& items) {
    return kEnvelopeStart +
           R"(<ns1:SelectCmDevice soapenv:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" )"
           R"(xmlns:ns1="http://schemas.cisco.com/ast/soap/">)"
           R"(<StateInfo xsi:type="xsd:string"/>)"
           R"(<CmSelectionCriteria xsi:type="ns1:CmSelectionCriteria">)"
           R"(<MaxReturnedDevices xsi:type="xsd:unsignedInt">200</MaxReturnedDevices>)"
           R"(<Class xsi:type="xsd:string">Any</Class>)"
           R"(<Model xsi:type="xsd:unsignedInt">255</Model>)"
           R"(<Status xsi:type="xsd:string">Any</Status>)"
           R"(<NodeName xsi:type="xsd:string"/>)"
           R"(<SelectBy xsi:type="xsd:string">Name</SelectBy>)"
           R"(<SelectItems soapenc:arrayType="ns1:SelectItem[)" +
           count +
           R"(]" xsi:type="soapenc:Array" xmlns:soapenc="http://schemas.xmlsoap.org/soap/encoding/">)" +
           items +
           R"(</SelectItems></CmSelectionCriteria></ns1:SelectCmDevice></soapenv:Body></soapenv:Envelope>)";
}

// text is inserted as given, so callers pass names that are already escaped.
std::string SelectItem(const std::string& text) {
    return R"(<item xsi:type="ns1:SelectItem"><Item xsi:type="xsd:string">)" + text +
           "</Item></item>";
}

TEST(SoapEnvelopes, ExecuteSQLAsksForNameDescriptionAndDevicePoolOfEveryPhone) {
    // The SQL asks for name, description and device pool of rows with tkclass = 1, ordered by
    // name, and names the same three columns to return. The double space before "from" is part of
    // the expected text.
    const std::string expected =
        kEnvelopeStart +
        R"(<ns1:ExecuteCCMSQLStatement soapenv:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/" )"
        R"(xmlns:ns1="http://schemas.cisco.com/ast/soap/">)"
        R"(<ExecuteSQLInputData xsi:type="xsd:string">select d.name as name,d.description as )"
        R"(description,d.fkdevicepool as devicepool  from Device as d where tkclass = 1 order by )"
        R"(name;</ExecuteSQLInputData>)"
        R"(<GetColumns soapenc:arrayType="ns1:ColumnType[3]" xsi:type="soapenc:Array" )"
        R"(xmlns:soapenc="http://schemas.xmlsoap.org/soap/encoding/">)"
        R"(<item xsi:type="ns1:ColumnType"><Name xsi:type="xsd:string">name</Name></item>)"
        R"(<item xsi:type="ns1:ColumnType"><Name xsi:type="xsd:string">description</Name></item>)"
        R"(<item xsi:type="ns1:ColumnType"><Name xsi:type="xsd:string">devicepool</Name></item>)"
        R"(</GetColumns></ns1:ExecuteCCMSQLStatement></soapenv:Body></soapenv:Envelope>)";
    EXPECT_EQ(BuildExecuteSQLEnvelope(), expected);
}

TEST(SoapEnvelopes, SelectCmDeviceNamesEveryDeviceOfTheBatchInOrder) {
    EXPECT_EQ(BuildSelectCmDeviceEnvelope({"SEP001122334455", "SEPAABBCCDDEEFF"}),
              SelectEnvelope("2", SelectItem("SEP001122334455") + SelectItem("SEPAABBCCDDEEFF")));
}

TEST(SoapEnvelopes, SelectCmDeviceOfNoNamesIsAnEmptyArray) {
    // No names still gives a full envelope, with an array of size 0 and no items.
    EXPECT_EQ(BuildSelectCmDeviceEnvelope({}), SelectEnvelope("0", ""));
}

// A device name is data: markup in it must not change the request.
TEST(SoapEnvelopes, DeviceNamesAreEscaped) {
    // &, <, > and " become entity references, so a name cannot close or add elements.
    EXPECT_EQ(BuildSelectCmDeviceEnvelope({"A&B<C>\"D"}),
              SelectEnvelope("1", SelectItem("A&amp;B&lt;C&gt;&quot;D")));
}

}  // namespace
}  // namespace zentrana
