#pragma once

#include <memory>
#include <set>
#include <string>

#include "service/axl/axlpasscontrol.h"
#include "service/axl/ciscoaxlthread.h"

namespace zentrana {

struct TSoapReply {
    bool ok = false;
    std::string error;     // why the POST failed
    std::string response;  // the body that came back, also with an HTTP error status
};

// The HTTPS client of one discovery pass. Its requests share one connection cache and one
// cookie store.
class TSoapClient {
  public:
    TSoapClient(AXLTlsOptions tls, const TAXLPassControl& control);
    ~TSoapClient();
    TSoapClient(const TSoapClient&) = delete;
    TSoapClient& operator=(const TSoapClient&) = delete;

    // POSTs the envelope to the RisPort service of the server, with its user and password sent
    // at once as basic authentication. A request that is still running when the pass is asked
    // to stop is abandoned.
    TSoapReply Post(const TCiscoCMRec& server, const std::string& envelope);

  private:
    struct Handles;

    void ReportCertificateFailure(const TCiscoCMRec& server, const std::string& error);

    AXLTlsOptions ltls_;
    const TAXLPassControl& lcontrol_;
    std::unique_ptr<Handles> lhandles_;
    std::set<std::string> lreportedservers_;
};

}  // namespace zentrana
