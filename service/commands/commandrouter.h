#pragma once

#include <string>

#include "service/commands/commandtable.h"

namespace zentrana {

// Routes a request to the command object that child 0 names; an unknown object leaves the body
// empty.
class CommandRouter {
  public:
    void Register(const std::string& objectName, CommandHandler handler) {
        objects_.Add(objectName, std::move(handler));
    }
    void DispatchCommand(const QxRequest& request, std::string& replyBody, TThreadDB& db) const {
        objects_.Run(request.ObjectName(), request, replyBody, db);
    }

  private:
    CommandTable objects_;
};

}  // namespace zentrana
