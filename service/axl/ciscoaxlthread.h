#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zentrana {

// One device that CUCM knows.
struct TCiscoAXLPhoneRec {
    std::string name;         // device name, e.g. SEP001122334455
    std::string description;  // device description
    std::string ipaddress;    // registration address; empty when no server reported one
    std::string devicepool;
};
using TCiscoAXLPhoneList = std::vector<TCiscoAXLPhoneRec>;

// One server asked for registration addresses.
struct TCiscoCMRec {
    std::string ipaddress;
    int axlport = 0;
    std::string username;
    std::string password;
};

// How the AXL and RisPort connections check the server's certificate.
struct AXLTlsOptions {
    bool verifyCert = true;
    std::string caFile;  // PEM file of certificates to trust; empty: the system's
};

// Waits of a discovery pass. The service always uses the defaults; tests shorten them.
struct AXLTimings {
    std::chrono::milliseconds tick{250};  // wake-up step of the wait between passes
    int ticksBetweenPasses = 240;         // one minute
    std::chrono::milliseconds listRetryWait{500};
    std::chrono::milliseconds matchRetryWait{5000};
    int matchRetries = 10;
};

// Called on the discovery thread after a pass changed stored phones, so that whoever shows them
// can refresh.
using PhonesChangedCallback = std::function<void()>;

// The discovery thread, owned by whoever holds it: keeps the list of CUCM's phones with their
// addresses, once a minute, or at once after UpdateConnection, with one AXL request for the
// devices and RisPort requests for their addresses. Letting go of the last reference ends it
// and waits for its thread.
class TCiscoAXLThread {
  public:
    static std::shared_ptr<TCiscoAXLThread> CreateIt(const std::string& ip, int port,
                                                     const std::string& user,
                                                     const std::string& password, AXLTlsOptions tls,
                                                     AXLTimings timings = {},
                                                     PhonesChangedCallback phonesChanged = {});
    virtual ~TCiscoAXLThread() = default;

    // New connection values, used by a pass that starts within 250 ms.
    virtual void UpdateConnection(const std::string& ip, int port, const std::string& user,
                                  const std::string& password) = 0;
    // The list of the last complete pass (name, description and address of each device).
    virtual TCiscoAXLPhoneList GetCurrentPhoneList() const = 0;
    // True once a pass has completed.
    virtual bool isloaded() const = 0;
    // Ends the thread loop, abandoning a request under way; returns at once.
    virtual void Terminate() = 0;
};

}  // namespace zentrana
