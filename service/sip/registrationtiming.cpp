/*
 * Timing helpers for registration: clamp a granted lifetime, round elapsed time to whole seconds,
 * and decide when a refresh or a retry is due.
 */
#include "service/sip/registrationtiming.h"

#include <cmath>

namespace zentrana {

namespace {

constexpr unsigned kShortestRegisterTimeout = 30;
constexpr unsigned kUnregisteredRepeatSeconds = 30;
constexpr unsigned kRefreshMarginSeconds = 10;

}  // namespace

unsigned RegisterTimeoutFor(int expires) {
    // Anything up to 30, including 0 and negatives, becomes 30; 45 stays 45, and 3600 becomes 600.
    if (expires < static_cast<int>(kShortestRegisterTimeout) + 1) {
        return kShortestRegisterTimeout;
    }
    if (expires < static_cast<int>(kInitialRegisterTimeout)) {
        return static_cast<unsigned>(expires);
    }
    return kInitialRegisterTimeout;
}

long long ElapsedSeconds(std::chrono::milliseconds elapsed) {
    // llround rounds halves away from zero: 9499 ms gives 9, and 9500 ms gives 10.
    return std::llround(static_cast<double>(elapsed.count()) / 1000.0);
}

bool RefreshDue(bool registered, unsigned registertimeout, std::chrono::milliseconds elapsed) {
    const long long seconds = ElapsedSeconds(elapsed);
    if (registered) {
        // With 600 s held, a refresh is due once more than 590 rounded seconds have passed.
        return seconds > static_cast<long long>(registertimeout) - kRefreshMarginSeconds;
    }
    return seconds > kUnregisteredRepeatSeconds;
}

bool RetryDue(bool registered, bool responsereceived, int responsewaitpasses) {
    // More than 200 passes, which is over 10 s at 50 ms each.
    return registered && !responsereceived && responsewaitpasses > kRegisterRetryPasses;
}

}  // namespace zentrana
