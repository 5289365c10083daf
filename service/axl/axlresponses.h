#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service/axl/ciscoaxlthread.h"

namespace zentrana {

// One device of a SelectCmDevice answer.
struct TRisPortDevice {
    std::string name;
    std::string ipaddress;
    std::string status;
};

// The devices of an ExecuteCCMSQLStatement answer: every element named Value, in document order,
// taken three at a time as name, description and device pool; an incomplete last group is
// ignored. Nothing when the text is not XML.
std::optional<TCiscoAXLPhoneList> ParseDeviceList(const std::string& response);

struct TRisPortAnswer {
    bool parsed = false;
    std::string error;  // why it could not be read, when not parsed
    std::vector<TRisPortDevice> devices;
};

// The devices of a SelectCmDevice answer. CUCM lists the devices of each node under a CmDevices
// element of its own; the items of all of them are read, in document order.
TRisPortAnswer ParseRegisteredDevices(const std::string& response);

}  // namespace zentrana
