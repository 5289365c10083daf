#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "service/axl/axlpasscontrol.h"
#include "service/axl/axlresponses.h"
#include "service/axl/ciscoaxlthread.h"
#include "service/axl/soapclient.h"

namespace zentrana {

// Fills in the registration addresses of a device list from the RisPort service of each server,
// in batches of kRisPortBatchSize names. The first server and the first item that report a
// device give its address; later reports do not replace it.
class TAXLAddressMatcher {
  public:
    TAXLAddressMatcher(TSoapClient& client, const AXLTimings& timings, TAXLPassControl& control,
                       TCiscoAXLPhoneList& devices);

    // Asks every server in order. False when the last batch attempted failed for good (a server
    // that failed is followed by the next one, whose batches start afresh).
    bool MatchAll(const std::vector<TCiscoCMRec>& servers);

  private:
    // False when a batch failed for good; the rest of this server is skipped.
    bool MatchServer(const TCiscoCMRec& server);
    std::string BatchEnvelope(std::size_t start, std::size_t end) const;
    TSoapReply PostWithRetries(const TCiscoCMRec& server, const std::string& request);
    void ApplyAnswer(const std::string& request, const TSoapReply& reply);
    void ApplyDevice(const TRisPortDevice& reported);

    TSoapClient& lclient_;
    const AXLTimings& ltimings_;
    TAXLPassControl& lcontrol_;
    TCiscoAXLPhoneList& ldevices_;
    std::unordered_map<std::string, std::size_t> lfirstbyname_;  // name -> first record
};

}  // namespace zentrana
