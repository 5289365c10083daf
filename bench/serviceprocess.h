#pragma once

#include <sys/types.h>

#include <chrono>

#include "ctl/consoleclient.h"

namespace zentrana::bench {

// Watching a service process that a benchmark started, and reaching its console port.

inline constexpr unsigned short kConsolePort = 18350;

// True once the child has ended (it is reaped).
bool Ended(pid_t pid);
bool WaitEnded(pid_t pid, std::chrono::steady_clock::duration limit);

// Connects console to 127.0.0.1:18350 once the service answers; false when the service ended
// or the limit passed.
bool ConnectWhenReady(ConsoleClient& console, pid_t pid, std::chrono::steady_clock::duration limit);
// True when something answers on the console port already.
bool ConsolePortTaken();

// VmRSS of the process in MB, or a negative value when it cannot be read.
double ResidentMegabytes(pid_t pid);
// User and system CPU time that the process has used so far, in seconds; negative when it
// cannot be read.
double CpuSeconds(pid_t pid);

}  // namespace zentrana::bench
