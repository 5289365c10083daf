#include "console/mainwindow/listreply.h"

#include <algorithm>

namespace zentrana::console {

ListItems ReadListItems(const Reply& reply) {
    if (!reply.IsReplyTo()) {
        return {ListReadOutcome::kNotThisReply, {}};
    }
    if (reply.IsError()) {
        return {ListReadOutcome::kErrorReply, {}};
    }
    const auto count = reply.ItemCount();
    if (!count) {
        return {ListReadOutcome::kBadCount, {}};
    }
    auto items = reply.Items();
    // A count larger than the items that came is read as the items that came, so a short reply
    // never reads past its end.
    const auto wanted = static_cast<std::size_t>(std::max(*count, 0));
    if (items.size() > wanted) {
        items.resize(wanted);
    }
    return {ListReadOutcome::kRows, std::move(items)};
}

std::string DeviceManagerListRequest(std::string_view command) {
    return "<QXAPPCLIENT><QXOBJECT NAME=\"" + std::string(kDeviceManagerObject) +
           "\"></QXOBJECT><QXCOMMAND NAME=\"" + std::string(command) +
           "\"></QXCOMMAND></QXAPPCLIENT>";
}

}  // namespace zentrana::console
