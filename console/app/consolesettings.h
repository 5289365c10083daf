#pragma once

#include <string>

namespace zentrana::console {

// Console-wide values: defaults until start-up reads the service's configuration; the windows
// update them once the service took a change, so that a dialog opened later sees the new value.
struct ConsoleSettings {
    bool enableLogging = true;
    std::string sipServerIp;
    int sipServerPort = 5060;
    bool sipAllowAllExt = false;
    int authenticationMode = 0;
    int authenticationPort = 0;
    std::string ciscoAxlIp;
    int ciscoAxlPort = 8443;
    std::string ciscoAxlUser;
    std::string ciscoAxlPassword;
    // The folder of the console's program, with a trailing "/".
    std::string programDir;
};

}  // namespace zentrana::console
