#pragma once

#include <atomic>
#include <string>

#include "service/commands/commandtable.h"
#include "service/host/settingsstore.h"
#include "service/protocol/qxrequest.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// The DEVICEMANAGER command object shared by every console connection. Its commands run one at
// a time: a command waits up to about 2 s for the one before it, then runs anyway.
class TDeviceManagerFunctions {
  public:
    // The option commands change and save settings; a test page starts with them.
    explicit TDeviceManagerFunctions(SettingsStore& settings);

    void ProcessDeviceManagerCommand(const QxRequest& request, std::string& replyBody,
                                     TThreadDB& db);
    bool devprocessing() const { return devprocessing_.load(std::memory_order_acquire); }

  private:
    // Takes the busy flag in one atomic step; false when the wait ran out.
    bool WaitAndTakeBusyFlag();

    CommandTable commands_;
    std::atomic<bool> devprocessing_{false};
};

}  // namespace zentrana
