/*
 * Turns a list reply into zone records, reading each item's first three attributes by position as
 * name, address and port.
 */
#include "console/mainwindow/zonelist.h"

#include "console/client/replyreader.h"

namespace zentrana::console {

ListRead<TCiscoZoneRecord> ReadCiscoZoneList(const Reply& reply) {
    auto [outcome, items] = ReadListItems(reply);
    ListRead<TCiscoZoneRecord> list{outcome, {}};
    for (const auto& item : items) {
        // Attribute 2 is the port; it must parse as a whole number before the row is kept.
        const auto port = ParseWholeNumber(Reply::Attribute(item, 2));
        if (!port) {
            // The rows already collected are dropped, so a caller never gets part of a list.
            return {ListReadOutcome::kBadItem, {}};
        }
        list.rows.push_back({.zonename = Reply::Attribute(item, 0),
                             .multicastaddress = Reply::Attribute(item, 1),
                             .multicastport = *port});
    }
    return list;
}

}  // namespace zentrana::console
