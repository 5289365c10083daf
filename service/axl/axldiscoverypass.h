#pragma once

#include <optional>
#include <vector>

#include "service/axl/axlpasscontrol.h"
#include "service/axl/ciscoaxlthread.h"
#include "service/axl/soapclient.h"

namespace zentrana {

// The network part of a discovery pass: the device list from the publisher (servers[0]), then
// the addresses from every server in order, over one HTTPS client. Nothing when the pass did not
// complete and the previous list has to stay.
std::optional<TCiscoAXLPhoneList> DiscoverPhones(const std::vector<TCiscoCMRec>& servers,
                                                 const AXLTimings& timings,
                                                 const AXLTlsOptions& tls,
                                                 TAXLPassControl& control);

}  // namespace zentrana
