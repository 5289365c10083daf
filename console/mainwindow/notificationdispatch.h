#pragma once

#include "console/client/messagelist.h"

namespace zentrana::console {

// What the DEVICEMANAGER messages taken off the queue ask the main window to rebuild.
struct NotificationEffects {
    bool localSipChanged = false;    // SIPEXTENSIONUPDATED came
    bool allowedSipChanged = false;  // SIPALLOWEDEXTENSIONUPDATED came
    bool operator==(const NotificationEffects&) const = default;
};

// Takes every DEVICEMANAGER message that waits in the queue, notifications and replies nobody
// waited for alike, and says which grids they ask for. Messages of other objects stay queued,
// in their order, for the exchanges that may still want them.
NotificationEffects TakeDeviceManagerMessages(TQXMessageList& queue);

}  // namespace zentrana::console
