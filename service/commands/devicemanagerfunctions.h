#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "service/axl/discoveryholder.h"
#include "service/commands/commandtable.h"
#include "service/commands/testpages.h"
#include "service/host/settingsstore.h"
#include "service/phones/authserver.h"
#include "service/protocol/qxrequest.h"
#include "service/sip/sipextensionrecords.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// What the DEVICEMANAGER commands reach besides the database and the settings. Each outlives
// the command object: consoles may still send commands after the stop sequence has stopped them.
struct DeviceManagerParts {
    DiscoveryHolder& discovery;
    AuthenticationService& authentication;
    TestPages& testPages;
    SipExtensionOperations& sip;
};

// The DEVICEMANAGER command object shared by every console connection. Its commands run one at
// a time: a command waits up to about 2 s for the one before it, then runs anyway.
class TDeviceManagerFunctions {
  public:
    // The option commands change and save settings; a test page starts with them.
    TDeviceManagerFunctions(SettingsStore& settings, DeviceManagerParts parts);

    void ProcessDeviceManagerCommand(const QxRequest& request, std::string& replyBody,
                                     TThreadDB& db);
    bool devprocessing() const { return devprocessing_.load(std::memory_order_acquire); }
    // The commands it runs.
    std::vector<std::string> CommandNames() const { return commands_.Names(); }

  private:
    void AddCommandsWithSettings(SettingsStore& settings, DeviceManagerParts parts);
    void AddCommandsWithParts(DeviceManagerParts parts);
    void AddSipCommands(SettingsStore& settings, SipExtensionOperations& sip);
    // Takes the busy flag in one atomic step; false when the wait ran out.
    bool WaitAndTakeBusyFlag();

    CommandTable commands_;
    std::atomic<bool> devprocessing_{false};
};

}  // namespace zentrana
