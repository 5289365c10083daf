#pragma once

#include <string>
#include <string_view>

#include "console/app/consolesettings.h"
#include "console/client/commandexchange.h"
#include "console/client/consolelog.h"
#include "console/client/responseclient.h"

namespace zentrana::console {

// What every window is given: the one connection, the log and the console-wide values.
struct ConsoleContext {
    TQXAppServerResponseClient& client;
    ConsoleLog& log;
    ConsoleSettings& settings;

    // One command exchange (see SendCommand).
    std::string Send(std::string_view command) { return SendCommand(client, log, command); }
};

}  // namespace zentrana::console
