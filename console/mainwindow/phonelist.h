#pragma once

#include <string>
#include <string_view>

#include "console/client/replyreader.h"
#include "console/mainwindow/listreply.h"

namespace zentrana::console {

struct TCiscoPhoneRecord {
    std::string phonename;
    std::string phoneip;
    std::string phoneextension;
    bool operator==(const TCiscoPhoneRecord&) const = default;
};

inline constexpr std::string_view kListCiscoPhones = "LISTCISCOPHONES";
inline constexpr std::string_view kCiscoPhoneCountWarning = "Unable to get Cisco phone count";

// The phones of a LISTCISCOPHONES reply: per CLIENT item its NAME, EXTENSION and IPADDRESS.
ListRead<TCiscoPhoneRecord> ReadCiscoPhoneList(const Reply& reply);

}  // namespace zentrana::console
