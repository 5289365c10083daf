#include "service/host/logthrottle.h"

#include <algorithm>

namespace zentrana {

LogThrottle::LogThrottle(Clock::duration interval, std::size_t capacity)
    : interval_(interval), capacity_(std::max<std::size_t>(capacity, 1)) {}

bool LogThrottle::Allow(const std::string& key, Clock::time_point now) {
    ForgetExpired(now);
    if (remembered_.contains(key)) {
        return false;
    }
    if (remembered_.size() >= capacity_) {
        ForgetOldest();
    }
    allowed_.emplace_back(now, key);
    remembered_.insert(key);
    return true;
}

// Keys are let through in time order, so the expired ones are all at the front.
void LogThrottle::ForgetExpired(Clock::time_point now) {
    while (!allowed_.empty() && now - allowed_.front().first >= interval_) {
        ForgetOldest();
    }
}

void LogThrottle::ForgetOldest() {
    remembered_.erase(allowed_.front().second);
    allowed_.pop_front();
}

}  // namespace zentrana
