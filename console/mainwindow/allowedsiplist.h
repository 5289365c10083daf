#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/client/replyreader.h"
#include "console/mainwindow/listreply.h"

namespace zentrana::console {

inline constexpr std::string_view kListAllowedSipExtensions = "LISTALLOWEDSIPEXTENSIONS";
// The allowed list shares the local list's count warning.
inline constexpr std::string_view kAllowedSipCountWarning =
    "Unable to get local SIP extension count";

// The extensions of a LISTALLOWEDSIPEXTENSIONS reply: per ALLOWEDEXT item its EXTENSION, empty
// ones included (the grid leaves those out).
ListRead<std::string> ReadAllowedSipExtensionList(const Reply& reply);

// The extensions the grid shows: the ones that are not empty, in the order received.
std::vector<std::string> ShownAllowedExtensions(const std::vector<std::string>& list);

// Whether "Edit..." and "Delete" of the allowed extensions can act: the list is not empty and
// its first extension is not empty.
bool AllowedExtensionsEditable(const std::vector<std::string>& list);

}  // namespace zentrana::console
