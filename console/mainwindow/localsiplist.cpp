/*
 * Turns each item of a LISTLOCALSIPEXTENSIONS reply into an extension and status, taken from its
 * first and second attributes; other outcomes carry no rows.
 */
#include "console/mainwindow/localsiplist.h"

namespace zentrana::console {

ListRead<TLocalSipExtRecord> ReadLocalSipExtensionList(const Reply& reply) {
    auto [outcome, items] = ReadListItems(reply);
    ListRead<TLocalSipExtRecord> list{outcome, {}};
    for (const auto& item : items) {
        list.rows.push_back(
            {.extension = Reply::Attribute(item, 0), .status = Reply::Attribute(item, 1)});
    }
    return list;
}

}  // namespace zentrana::console
