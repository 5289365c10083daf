#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentrana::console {

// One attribute of a command's PARAMETERS element; the service reads them by position, so the
// order of the list is the order the command's handler expects.
using CommandParameter = std::pair<std::string_view, std::string>;

// The envelope of a DEVICEMANAGER command with its PARAMETERS element.
std::string DeviceManagerCommand(std::string_view command,
                                 const std::vector<CommandParameter>& parameters);

}  // namespace zentrana::console
