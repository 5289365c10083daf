#pragma once

#include <string>
#include <string_view>

#include "console/client/replyreader.h"
#include "console/mainwindow/listreply.h"

namespace zentrana::console {

struct TLocalSipExtRecord {
    std::string extension;
    std::string status;
    bool operator==(const TLocalSipExtRecord&) const = default;
};

inline constexpr std::string_view kListLocalSipExtensions = "LISTLOCALSIPEXTENSIONS";
inline constexpr std::string_view kLocalSipCountWarning = "Unable to get local SIP extension count";

// The local extensions of a LISTLOCALSIPEXTENSIONS reply: per SIPEXT item its EXTENSION and
// STATUS.
ListRead<TLocalSipExtRecord> ReadLocalSipExtensionList(const Reply& reply);

}  // namespace zentrana::console
