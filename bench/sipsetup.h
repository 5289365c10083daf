#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "ctl/consoleclient.h"

namespace zentrana::bench {

// Preparing the SIP side of a service that a benchmark runs: its settings and its extensions.

// Writes zentrana.ini on home before the start: SIP on, with 127.0.0.1:registrarPort as the
// default SIP server.
void WriteSipServerSettings(const std::filesystem::path& home, unsigned short registrarPort);

struct LocalExtensions {
    int count = 1;
    // The extensions are firstNumber, firstNumber + 1, ...
    int firstNumber = 3000;
    // Each agent listens on a UDP port of its own, from this one upwards.
    int firstAgentPort = 46000;
    std::string password = "bench";
};

// Adds the extensions on the default SIP server, without a paging group. Throws
// std::runtime_error naming the first one that the service did not add.
void AddLocalSipExtensions(ConsoleClient& console, const LocalExtensions& extensions);

// True once the service lists count extensions as registered (asked every 200 ms); false when
// the limit passed first.
bool WaitAllRegistered(ConsoleClient& console, int count,
                       std::chrono::steady_clock::duration limit);

}  // namespace zentrana::bench
