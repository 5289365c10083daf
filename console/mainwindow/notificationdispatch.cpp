/*
 * Drains the message queue of DEVICEMANAGER messages. The two SIP update methods become flags, the
 * object's other methods are dropped, and every other object's message is put back. For example,
 * [DEVICEMANAGER/SIPEXTENSIONUPDATED, X/Y, DEVICEMANAGER/Z] yields localSipChanged only and leaves
 * X/Y queued.
 */
#include "console/mainwindow/notificationdispatch.h"

#include <string_view>
#include <vector>

namespace zentrana::console {

namespace {

constexpr std::string_view kDeviceManager = "DEVICEMANAGER";
constexpr std::string_view kSipExtensionUpdated = "SIPEXTENSIONUPDATED";
constexpr std::string_view kSipAllowedExtensionUpdated = "SIPALLOWEDEXTENSIONUPDATED";

}  // namespace

NotificationEffects TakeDeviceManagerMessages(TQXMessageList& queue) {
    NotificationEffects effects;
    std::vector<TQXMessageRec> kept;
    // Only the messages waiting now: one that arrives meanwhile waits for the next tick.
    for (std::size_t waiting = queue.Count(); waiting > 0; --waiting) {
        auto message = queue.TakeOldest();
        // An empty take ends the pass early even if Count promised more.
        if (!message) {
            break;
        }
        if (message->objectname != kDeviceManager) {
            kept.push_back(std::move(*message));
        } else if (message->methodname == kSipExtensionUpdated) {
            effects.localSipChanged = true;
        } else if (message->methodname == kSipAllowedExtensionUpdated) {
            effects.allowedSipChanged = true;
        }
    }
    for (auto& message : kept) {
        queue.Add(std::move(message));
    }
    return effects;
}

}  // namespace zentrana::console
