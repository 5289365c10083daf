/*
 * Turns a LISTALLOWEDSIPEXTENSIONS reply into extension strings, then decides which of them the
 * grid shows and whether its edit buttons act. The outcome from ReadListItems passes through
 * unchanged, so rows stay empty unless it is kRows.
 */
#include "console/mainwindow/allowedsiplist.h"

namespace zentrana::console {

ListRead<std::string> ReadAllowedSipExtensionList(const Reply& reply) {
    auto [outcome, items] = ReadListItems(reply);
    ListRead<std::string> list{outcome, {}};
    for (const auto& item : items) {
        list.rows.push_back(Reply::Attribute(item, 0));
    }
    return list;
}

std::vector<std::string> ShownAllowedExtensions(const std::vector<std::string>& list) {
    std::vector<std::string> shown;
    for (const auto& extension : list) {
        if (!extension.empty()) {
            shown.push_back(extension);
        }
    }
    return shown;
}

bool AllowedExtensionsEditable(const std::vector<std::string>& list) {
    // Only the first entry is checked: {"", "201"} disables the buttons even though "201" is
    // shown.
    return !list.empty() && !list.front().empty();
}

}  // namespace zentrana::console
