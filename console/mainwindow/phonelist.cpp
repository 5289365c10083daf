#include "console/mainwindow/phonelist.h"

namespace zentrana::console {

// Copies the list outcome through and maps each item's attributes by position: 0 is the name, 1
// the extension and 2 the IP address. No items gives no rows.
ListRead<TCiscoPhoneRecord> ReadCiscoPhoneList(const Reply& reply) {
    auto [outcome, items] = ReadListItems(reply);
    ListRead<TCiscoPhoneRecord> list{outcome, {}};
    for (const auto& item : items) {
        list.rows.push_back({.phonename = Reply::Attribute(item, 0),
                             .phoneip = Reply::Attribute(item, 2),
                             .phoneextension = Reply::Attribute(item, 1)});
    }
    return list;
}

}  // namespace zentrana::console
