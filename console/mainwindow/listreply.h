#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "console/client/replyreader.h"

namespace zentrana::console {

// What became of reading a list reply. Only kRows replaces the list a grid shows; every other
// outcome leaves it as it was.
enum class ListReadOutcome {
    kRows,          // the rows of the list, possibly none
    kNotThisReply,  // not this command's reply (unreadable text, no answer in time)
    kErrorReply,    // an error status, to be shown to the user
    kBadCount,      // the count is not a whole number
    kBadItem,       // an item holds a value that cannot stand in its column
};

template <typename Row>
struct ListRead {
    ListReadOutcome outcome = ListReadOutcome::kNotThisReply;
    std::vector<Row> rows;
};

// The item elements of a list reply (at most as many as its count announces), or why there are
// none to take.
struct ListItems {
    ListReadOutcome outcome = ListReadOutcome::kNotThisReply;
    std::vector<pugi::xml_node> items;
};
ListItems ReadListItems(const Reply& reply);

// The fixed request of a DEVICEMANAGER list command that takes no parameters.
std::string DeviceManagerListRequest(std::string_view command);

inline constexpr std::string_view kDeviceManagerObject = "DEVICEMANAGER";

}  // namespace zentrana::console
