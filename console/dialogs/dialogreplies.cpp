/*
 * Turns the service's replies into the dialogs' records and lists by reading attributes at fixed
 * positions. Single-record readers go through RecordNode, which yields nothing for a missing
 * payload or a payload that is only a STATUS element. List readers go through ReadList, which
 * needs a non-negative item count and reads at most that many items. ReadDeviceLists works
 * differently: it walks the payload and the items as one sequence that holds two counted runs.
 */
#include "console/dialogs/dialogreplies.h"

#include <algorithm>
#include <cstring>

#include "console/dialogs/dialogchecks.h"

namespace zentrana::console {
namespace {

// The record element, or nothing when the payload is only a status.
std::optional<pugi::xml_node> RecordNode(const Reply& reply) {
    const pugi::xml_node payload = reply.Payload();
    if (!payload || std::strcmp(payload.name(), "STATUS") == 0) {
        return std::nullopt;
    }
    return payload;
}

std::string At(pugi::xml_node node, std::size_t position) {
    return Reply::Attribute(node, position);
}

// The first count items, or as many as there are.
std::vector<pugi::xml_node> CountedItems(const Reply& reply, int count) {
    std::vector<pugi::xml_node> items = reply.Items();
    // Never grows the list: a count of 5 over 3 items keeps 3, and a count of 2 over 3 items keeps
    // 2.
    items.resize(std::min<std::size_t>(items.size(), static_cast<std::size_t>(count)));
    return items;
}

template <typename Row, typename ReadRow>
std::optional<std::vector<Row>> ReadList(const Reply& reply, ReadRow readRow) {
    const std::optional<int> count = reply.ItemCount();
    // A negative count is refused here because the cast to size_t in CountedItems would turn it
    // into a huge number.
    if (!count || *count < 0) {
        return std::nullopt;
    }
    std::vector<Row> rows;
    for (pugi::xml_node item : CountedItems(reply, *count)) {
        rows.push_back(readRow(item));
    }
    return rows;
}

// Names in PLAYERNAME of count elements starting at position first of children.
std::vector<std::string> PlayerNames(const std::vector<pugi::xml_node>& children, std::size_t first,
                                     int count) {
    std::vector<std::string> names;
    // Stops at whichever comes first, the end of children or count names; a count of 0 yields an
    // empty list.
    for (std::size_t i = first; i < children.size() && names.size() < std::size_t(count); ++i) {
        names.push_back(At(children[i], 0));
    }
    return names;
}

std::optional<int> CountIn(pugi::xml_node node) {
    if (!node) {
        return std::nullopt;
    }
    // Yields nothing for text that is not a whole number or is negative, so the caller leaves that
    // list unset.
    const std::optional<int> count = ParseWholeNumber(node.child_value());
    if (!count || *count < 0) {
        return std::nullopt;
    }
    return count;
}

}  // namespace

std::optional<PhoneRecord> ReadPhoneRecord(const Reply& reply) {
    const auto node = RecordNode(reply);
    if (!node) {
        return std::nullopt;
    }
    // Positions 0 to 4 fill extension, address, user, password and volume in declaration order.
    return PhoneRecord{At(*node, 0), At(*node, 1), At(*node, 2), At(*node, 3), At(*node, 4)};
}

std::optional<ZoneRecord> ReadZoneRecord(const Reply& reply) {
    const auto node = RecordNode(reply);
    if (!node) {
        return std::nullopt;
    }
    return ZoneRecord{At(*node, 0), At(*node, 1), At(*node, 2), At(*node, 3), At(*node, 4)};
}

std::optional<CallManagerRecord> ReadCallManagerRecord(const Reply& reply) {
    const auto node = RecordNode(reply);
    if (!node) {
        return std::nullopt;
    }
    return CallManagerRecord{At(*node, 0), At(*node, 1), At(*node, 2), At(*node, 3)};
}

std::optional<LocalSipRecord> ReadLocalSipRecord(const Reply& reply) {
    const auto node = RecordNode(reply);
    if (!node) {
        return std::nullopt;
    }
    // Nine positions in field order, extension through soundFile.
    return LocalSipRecord{At(*node, 0), At(*node, 1), At(*node, 2), At(*node, 3), At(*node, 4),
                          At(*node, 5), At(*node, 6), At(*node, 7), At(*node, 8)};
}

std::optional<std::string> ReadNextLocalPort(const Reply& reply) {
    const auto node = RecordNode(reply);
    if (!node) {
        return std::nullopt;
    }
    return At(*node, 0);
}

std::optional<std::vector<AxlPhone>> ReadAxlPhones(const Reply& reply) {
    return ReadList<AxlPhone>(reply, [](pugi::xml_node item) {
        // A fourth attribute that does not read as a boolean counts as not selected.
        return AxlPhone{At(item, 0), At(item, 1), At(item, 2),
                        ParseBoolean(At(item, 3)).value_or(false)};
    });
}

std::optional<std::vector<CallManagerRow>> ReadCallManagers(const Reply& reply) {
    return ReadList<CallManagerRow>(reply, [](pugi::xml_node item) {
        return CallManagerRow{At(item, 0), At(item, 1), At(item, 2)};
    });
}

std::optional<std::vector<GroupRow>> ReadCiscoGroups(const Reply& reply) {
    return ReadList<GroupRow>(reply, [](pugi::xml_node item) {
        return GroupRow{At(item, 0), At(item, 1)};
    });
}

DeviceLists ReadDeviceLists(const Reply& reply) {
    // Read by position: the payload is the member count, the members follow, then the count of
    // the other phones and those phones.
    std::vector<pugi::xml_node> children{reply.Payload()};
    for (pugi::xml_node item : reply.Items()) {
        children.push_back(item);
    }
    DeviceLists lists;
    // The payload comes first; when it is missing or its text is not a count, assigned stays
    // unset.
    const std::optional<int> assignedCount = CountIn(children.front());
    if (assignedCount) {
        lists.assigned = PlayerNames(children, 1, *assignedCount);
    }
    // Uses the number of names actually read, not the count. Example: payload "2" and items A, B,
    // "3", C, D, E give assigned A, B; availableAt is 3, children[3] holds "3", and available
    // becomes C, D, E.
    const std::size_t availableAt = 1 + (lists.assigned ? lists.assigned->size() : 0);
    // A reply that ends after the first list leaves available unset.
    if (availableAt < children.size()) {
        if (const std::optional<int> availableCount = CountIn(children[availableAt])) {
            lists.available = PlayerNames(children, availableAt + 1, *availableCount);
        }
    }
    return lists;
}

}  // namespace zentrana::console
