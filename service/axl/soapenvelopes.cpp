/*
 * Builds the two SOAP request bodies as text. Operation wraps any content in the envelope and an
 * ns1 operation element. BuildExecuteSQLEnvelope fills it with a fixed SQL query and the three
 * columns to return, and BuildSelectCmDeviceEnvelope fills it with selection criteria that name
 * each device to look up.
 */
#include "service/axl/soapenvelopes.h"

#include "service/protocol/envelope.h"

namespace zentrana {

namespace {

// These are the start and end of every envelope; Operation puts the operation element between
// them.
constexpr std::string_view kEnvelopeStart =
    "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soapenv:Body>";
constexpr std::string_view kEnvelopeEnd = "</soapenv:Body></soapenv:Envelope>";

// Attributes of an operation element: SOAP encoding and Cisco's AST namespace.
constexpr std::string_view kOperationAttributes =
    " soapenv:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
    "xmlns:ns1=\"http://schemas.cisco.com/ast/soap/\"";

// The query has no parameters, so it goes into the body as it stands; its column names match the
// three ColumnItem entries.
constexpr std::string_view kPhoneQuery =
    "select d.name as name,d.description as description,d.fkdevicepool as devicepool  from "
    "Device as d where tkclass = 1 order by name;";

// Attributes of a SOAP-encoded array of count items of the given type.
std::string ArrayAttributes(std::string_view itemType, std::size_t count) {
    // The count goes into arrayType, so it must equal the number of items written: ("SelectItem",
    // 2) gives soapenc:arrayType="ns1:SelectItem[2]".
    return " soapenc:arrayType=\"ns1:" + std::string(itemType) + "[" + std::to_string(count) +
           "]\" xsi:type=\"soapenc:Array\" "
           "xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\"";
}

// The name both opens and closes the element, so "SelectCmDevice" gives <ns1:SelectCmDevice
// ...>content</ns1:SelectCmDevice>.
std::string Operation(std::string_view name, std::string_view content) {
    std::string text(kEnvelopeStart);
    text += "<ns1:";
    text += name;
    text += kOperationAttributes;
    text += ">";
    text += content;
    text += "</ns1:";
    text += name;
    text += ">";
    text += kEnvelopeEnd;
    return text;
}

// Column names here are fixed literals, so they are not escaped.
std::string ColumnItem(std::string_view column) {
    return "<item xsi:type=\"ns1:ColumnType\"><Name xsi:type=\"xsd:string\">" +
           std::string(column) + "</Name></item>";
}

// Device names come from outside, so they are escaped before they go into the element text.
std::string SelectItem(const std::string& deviceName) {
    return "<item xsi:type=\"ns1:SelectItem\"><Item xsi:type=\"xsd:string\">" +
           XmlEscapeAttribute(deviceName) + "</Item></item>";
}

// MaxReturnedDevices is always kRisPortBatchSize, whatever the number of names, and devices are
// selected by name.
std::string SelectionCriteria(const std::vector<std::string>& deviceNames) {
    std::string text =
        "<CmSelectionCriteria xsi:type=\"ns1:CmSelectionCriteria\">"
        "<MaxReturnedDevices xsi:type=\"xsd:unsignedInt\">" +
        std::to_string(kRisPortBatchSize) +
        "</MaxReturnedDevices>"
        "<Class xsi:type=\"xsd:string\">Any</Class>"
        "<Model xsi:type=\"xsd:unsignedInt\">255</Model>"
        "<Status xsi:type=\"xsd:string\">Any</Status>"
        "<NodeName xsi:type=\"xsd:string\"/>"
        "<SelectBy xsi:type=\"xsd:string\">Name</SelectBy>";
    // The array's count is taken from deviceNames, so an empty vector gives an array of size 0
    // with no items.
    text += "<SelectItems" + ArrayAttributes("SelectItem", deviceNames.size()) + ">";
    for (const std::string& name : deviceNames) {
        text += SelectItem(name);
    }
    text += "</SelectItems></CmSelectionCriteria>";
    return text;
}

}  // namespace

std::string BuildExecuteSQLEnvelope() {
    std::string content = "<ExecuteSQLInputData xsi:type=\"xsd:string\">";
    content += kPhoneQuery;
    content += "</ExecuteSQLInputData>";
    // Three columns, matching the three ColumnItem entries on the next line.
    content += "<GetColumns" + ArrayAttributes("ColumnType", 3) + ">";
    content += ColumnItem("name") + ColumnItem("description") + ColumnItem("devicepool");
    content += "</GetColumns>";
    return Operation("ExecuteCCMSQLStatement", content);
}

// StateInfo is sent empty, ahead of the criteria.
std::string BuildSelectCmDeviceEnvelope(const std::vector<std::string>& deviceNames) {
    return Operation("SelectCmDevice",
                     "<StateInfo xsi:type=\"xsd:string\"/>" + SelectionCriteria(deviceNames));
}

}  // namespace zentrana
