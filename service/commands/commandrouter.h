#pragma once

#include <functional>
#include <map>
#include <string>

#include "service/protocol/qxrequest.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// A command object's entry: reads the request, leaves the reply body (empty means success).
// May throw; the server then sends no reply.
using CommandHandler =
    std::function<void(const QxRequest& request, std::string& replyBody, TThreadDB& db)>;

// Routes a request to the command object that child 0 names. Names compare exactly, case
// included; an unknown object leaves the body empty.
class CommandRouter {
  public:
    void Register(const std::string& objectName, CommandHandler handler);
    void DispatchCommand(const QxRequest& request, std::string& replyBody, TThreadDB& db) const;

  private:
    std::map<std::string, CommandHandler> objects_;
};

}  // namespace zentrana
