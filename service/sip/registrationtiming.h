#pragma once

#include <chrono>

namespace zentrana {

// When a user agent refreshes its registration.

// The lifetime a registrar granted (its expires value) held to 30 .. 600 seconds; the agent
// keeps 600 until a registration succeeds.
inline constexpr unsigned kInitialRegisterTimeout = 600;
unsigned RegisterTimeoutFor(int expires);

// Milliseconds to whole seconds, rounded to the nearest.
long long ElapsedSeconds(std::chrono::milliseconds elapsed);

// A registered agent refreshes 10 seconds before its lifetime runs out; one that is not
// registered yet tries again every 30 seconds.
bool RefreshDue(bool registered, unsigned registertimeout, std::chrono::milliseconds elapsed);

// Passes of the loop (50 ms each) that an unanswered refresh waits before it is sent again.
inline constexpr int kRegisterRetryPasses = 200;
// Only a registered agent retries early; an unregistered one waits for its 30-second repeat.
bool RetryDue(bool registered, bool responsereceived, int responsewaitpasses);

}  // namespace zentrana
