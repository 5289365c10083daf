#pragma once

#include <string>
#include <string_view>

#include "console/client/replyreader.h"
#include "console/mainwindow/listreply.h"

namespace zentrana::console {

struct TCiscoZoneRecord {
    std::string zonename;
    std::string multicastaddress;
    int multicastport = 0;
    bool operator==(const TCiscoZoneRecord&) const = default;
};

inline constexpr std::string_view kListCiscoZones = "LISTCISCOZONES";
inline constexpr std::string_view kCiscoZoneCountWarning = "Unable to get Cisco zone count";
inline constexpr std::string_view kCiscoZonePortWarning =
    "Unable to read the Cisco zone list: a multicast port is not a number";

// The groups of a LISTCISCOZONES reply: per CLIENT item its ZONENAME, MULTICASTADDRESS and
// MULTICASTPORT. A port that is not a whole number spoils the whole list (kBadItem).
ListRead<TCiscoZoneRecord> ReadCiscoZoneList(const Reply& reply);

}  // namespace zentrana::console
