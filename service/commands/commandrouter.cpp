/*
 * Maps command object names to handlers. Register replaces any handler already held under that
 * name, and DispatchCommand leaves the reply body untouched when the object name is unknown.
 */
#include "service/commands/commandrouter.h"

namespace zentrana {

void CommandRouter::Register(const std::string& objectName, CommandHandler handler) {
    objects_[objectName] = std::move(handler);
}

void CommandRouter::DispatchCommand(const QxRequest& request, std::string& replyBody,
                                    TThreadDB& db) const {
    const auto object = objects_.find(request.ObjectName());
    if (object != objects_.end()) {
        object->second(request, replyBody, db);
    }
}

}  // namespace zentrana
