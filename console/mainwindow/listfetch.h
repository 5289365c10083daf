#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/app/consolecontext.h"
#include "console/app/errorreply.h"
#include "console/client/replyreader.h"
#include "console/mainwindow/listreply.h"
#include "console/mainwindow/messageboxes.h"

class QWidget;

namespace zentrana::console {

// Fetches one DEVICEMANAGER list and, when the reply holds one, replaces list with it. An error
// reply, a bad count or a bad item is shown to the user and leaves list as it was; so does a
// reply that is not this command's. Returns whether list was replaced.
template <typename Row, typename Reader>
bool FetchList(QWidget* issuer, ConsoleContext& context, std::string_view command, Reader read,
               std::string_view countWarning, std::string_view itemWarning,
               std::vector<Row>& list) {
    const std::string text = context.Send(DeviceManagerListRequest(command));
    const Reply reply = Reply::Read(text, kDeviceManagerObject, command);
    auto result = read(reply);
    switch (result.outcome) {
        case ListReadOutcome::kRows:
            list = std::move(result.rows);
            return true;
        case ListReadOutcome::kErrorReply:
            ShowIfErrorReply(issuer, reply);
            return false;
        case ListReadOutcome::kBadCount:
            ShowWarning(issuer, countWarning);
            return false;
        case ListReadOutcome::kBadItem:
            ShowWarning(issuer, itemWarning);
            return false;
        case ListReadOutcome::kNotThisReply:
            return false;
    }
    return false;
}

}  // namespace zentrana::console
