/*
 * Runs the network part of a discovery pass. One client loads the device list from the first
 * server, and then the same client and list go to the address matcher for every server.
 */
#include "service/axl/axldiscoverypass.h"

#include "service/axl/axladdressmatcher.h"
#include "service/axl/axldevicelist.h"
#include "service/host/qxlogging.h"

namespace zentrana {

std::optional<TCiscoAXLPhoneList> DiscoverPhones(const std::vector<TCiscoCMRec>& servers,
                                                 const AXLTimings& timings,
                                                 const AXLTlsOptions& tls,
                                                 TAXLPassControl& control) {
    TSoapClient client(tls, control);
    // servers must not be empty, because front() of an empty vector is undefined.
    std::optional<TCiscoAXLPhoneList> devices =
        LoadDeviceList(client, servers.front(), timings, control);
    if (!devices) {
        return std::nullopt;
    }
    WriteLog("CiscoAXLThread: Matching phone names to IP addresses");
    TAXLAddressMatcher matcher(client, timings, control, *devices);
    const bool complete = matcher.MatchAll(servers);
    WriteLog("CiscoAXLThread: Finished matching phone names to IP addresses");
    // A stop after matching also discards the list, even when every batch succeeded.
    if (!complete || control.StopRequested()) {
        return std::nullopt;
    }
    return devices;
}

}  // namespace zentrana
