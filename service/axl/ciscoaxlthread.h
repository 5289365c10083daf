#pragma once

#include <chrono>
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

// Waits of a discovery pass. The service always uses the defaults; tests shorten them.
struct AXLTimings {
    std::chrono::milliseconds tick{250};  // wake-up step of the wait between passes
    int ticksBetweenPasses = 240;         // one minute
    std::chrono::milliseconds listRetryWait{500};
    std::chrono::milliseconds matchRetryWait{5000};
    int matchRetries = 10;
};

// Keeps the list of CUCM's phones with their addresses: once a minute, or at once after
// UpdateConnection, one AXL request for the devices and RisPort requests for their addresses.
class TCiscoAXLThread {
  public:
    static std::shared_ptr<TCiscoAXLThread> CreateIt(const std::string& ip, int port,
                                                     const std::string& user,
                                                     const std::string& password,
                                                     AXLTimings timings = {});
    virtual ~TCiscoAXLThread() = default;

    // New connection values, used by a pass that starts within 250 ms.
    virtual void UpdateConnection(const std::string& ip, int port, const std::string& user,
                                  const std::string& password) = 0;
    // The list of the last complete pass (name, description and address of each device).
    virtual TCiscoAXLPhoneList GetCurrentPhoneList() const = 0;
    // True once a pass has completed.
    virtual bool isloaded() const = 0;
    // Ends the thread loop; the thread frees itself.
    virtual void Terminate() = 0;
};

// The service's discovery thread; empty before start-up and after the stop sequence.
std::shared_ptr<TCiscoAXLThread> ServiceAXLThread();
void SetServiceAXLThread(std::shared_ptr<TCiscoAXLThread> thread);

}  // namespace zentrana
