#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "service/protocol/qxrequest.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// A command's entry: reads the request, leaves the reply body (empty means success). May throw;
// the connection then answers with an error.
using CommandHandler =
    std::function<void(const QxRequest& request, std::string& replyBody, TThreadDB& db)>;

// Handlers by name: the commands of one command object, or the command objects themselves. Names
// compare exactly, case included.
class CommandTable {
  public:
    CommandTable() = default;
    CommandTable(std::initializer_list<std::pair<const std::string, CommandHandler>> entries)
        : handlers_(entries) {}

    void Add(const std::string& name, CommandHandler handler) {
        handlers_[name] = std::move(handler);
    }

    // Runs the handler of that name; an unknown name leaves the reply body as it is.
    void Run(const std::string& name, const QxRequest& request, std::string& replyBody,
             TThreadDB& db) const {
        const auto handler = handlers_.find(name);
        if (handler != handlers_.end()) {
            handler->second(request, replyBody, db);
        }
    }

  private:
    std::map<std::string, CommandHandler> handlers_;
};

}  // namespace zentrana
