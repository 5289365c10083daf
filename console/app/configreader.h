#pragma once

#include <string_view>

#include "console/app/consolecontext.h"
#include "console/app/consolesettings.h"

namespace zentrana::console {

inline constexpr std::string_view kGetConfigSettingsCommand =
    "<QXAPPCLIENT><QXOBJECT NAME=\"MAIN\"></QXOBJECT><QXCOMMAND "
    "NAME=\"GETCONFIGSETTINGS\"></QXCOMMAND></QXAPPCLIENT>";

// Takes the console-wide values from a GETCONFIGSETTINGS reply, its REPLY element read by
// attribute position in groups: a number or Boolean that is missing or unreadable ends its
// group and leaves the rest of the group as it was. Anything but this command's reply changes
// nothing.
void ApplyConfigReply(std::string_view replyText, ConsoleSettings& settings);

// Asks the service for its configuration and takes the values; the log follows ENABLELOGGING.
void ReadServiceConfig(ConsoleContext& context);

}  // namespace zentrana::console
