#pragma once

#include <optional>

#include "service/axl/axlpasscontrol.h"
#include "service/axl/ciscoaxlthread.h"
#include "service/axl/soapclient.h"

namespace zentrana {

// Asks the publisher for every phone device (name, description, device pool; no address yet),
// with one more attempt after listRetryWait. Nothing when the pass has to end: the answer could
// not be read, both attempts failed, or a stop was requested.
std::optional<TCiscoAXLPhoneList> LoadDeviceList(TSoapClient& client, const TCiscoCMRec& publisher,
                                                 const AXLTimings& timings,
                                                 TAXLPassControl& control);

}  // namespace zentrana
