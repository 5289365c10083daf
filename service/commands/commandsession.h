#pragma once

#include <string>

#include "service/commands/commandrouter.h"
#include "service/protocol/qxrequest.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// The command side of one console connection: the connection's own database session, kept for
// as long as the connection lives, and the router its requests go to. The connection layer only
// hands requests over and never touches the database itself.
class CommandSession {
  public:
    explicit CommandSession(const CommandRouter& router) : router_(router) {}
    CommandSession(const CommandSession&) = delete;
    CommandSession& operator=(const CommandSession&) = delete;

    // Leaves the reply body (empty means success). May throw; the caller answers the error.
    void Handle(const QxRequest& request, std::string& replyBody) {
        router_.DispatchCommand(request, replyBody, db_);
    }

  private:
    const CommandRouter& router_;
    TThreadDB db_;
};

}  // namespace zentrana
