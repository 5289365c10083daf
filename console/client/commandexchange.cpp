#include "console/client/commandexchange.h"

#include "console/client/replyreader.h"
#include "service/protocol/logmasking.h"

namespace zentrana::console {

namespace {

struct CommandNames {
    std::string object;
    std::string command;
};

// Child 0 and child 1 of the command name its object and command, whatever they are called.
CommandNames NamesOf(std::string_view command) {
    pugi::xml_document doc;
    if (!doc.load_buffer(command.data(), command.size())) {
        return {};
    }
    CommandNames names;
    std::size_t index = 0;
    for (pugi::xml_node child : doc.document_element().children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        if (index == 0) {
            names.object = Reply::Attribute(child, 0);
        } else if (index == 1) {
            names.command = Reply::Attribute(child, 0);
            break;
        }
        ++index;
    }
    return names;
}

}  // namespace

std::string SendCommand(TQXAppServerResponseClient& client, ConsoleLog& log,
                        std::string_view command, std::chrono::milliseconds wait) {
    const CommandNames names = NamesOf(command);
    client.SendXMLCommand(command);
    // Wakes as soon as the reply is queued; an earlier reply with the same names (one that
    // came after its own exchange gave up) is taken first.
    if (auto reply = client.qxlist().WaitTakeFirst(names.object, names.command, wait)) {
        return std::move(reply->xmlstring);
    }
    // Commands carry passwords by position; the log shows only the names, as the service's does.
    log.WriteLog("No response from server: " + WithoutPasswords(command));
    return std::string(kNoResponseReply);
}

}  // namespace zentrana::console
