#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/protocol/commandnames.h"
#include "service/protocol/qxrequest.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// A command's entry: reads the request, leaves the reply body (empty means success). May throw;
// the connection then answers with an error.
using CommandHandler =
    std::function<void(const QxRequest& request, std::string& replyBody, TThreadDB& db)>;

// Handlers by name: the commands of one command object, or the command objects themselves. Names
// compare exactly, case included.
//
// A table of one command object's commands takes only the names listed for that object in
// DispatchedCommands, so that zentranactl, which reads that list, knows every name it may send.
class CommandTable {
  public:
    // The command objects themselves.
    CommandTable() = default;
    // The commands of object; throws std::logic_error for a name not listed for it.
    CommandTable(std::string_view object,
                 std::initializer_list<std::pair<const std::string, CommandHandler>> entries)
        : object_(object) {
        for (const auto& [name, handler] : entries) {
            Add(name, handler);
        }
    }

    void Add(const std::string& name, CommandHandler handler) {
        const bool listed =
            object_.empty() ? IsDispatchedObject(name) : IsDispatchedCommand(object_, name);
        if (!listed) {
            throw std::logic_error(name + " is not listed in DispatchedCommands");
        }
        handlers_[name] = std::move(handler);
    }

    // Every name the table runs, in order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : handlers_) {
            names.push_back(entry.first);
        }
        return names;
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
    std::string object_;
    std::map<std::string, CommandHandler> handlers_;
};

}  // namespace zentrana
