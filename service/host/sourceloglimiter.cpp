// Per-source token buckets for log lines caused from outside: see sourceloglimiter.h.

#include "service/host/sourceloglimiter.h"

#include <algorithm>

#include "service/host/qxlogging.h"

namespace zentrana {

// Burst and capacity are clamped to at least 1, so a zero burst still lets a new source log one
// line and a zero capacity still remembers one source.
SourceLogLimiter::SourceLogLimiter(std::size_t burst, Clock::duration interval,
                                   std::size_t capacity)
    : burst_(std::max<std::size_t>(burst, 1)),
      interval_(interval),
      capacity_(std::max<std::size_t>(capacity, 1)) {}

void SourceLogLimiter::Refill(Bucket& bucket, Clock::time_point now) const {
    if (now <= bucket.refilled || interval_.count() <= 0)
        return;
    // Tokens earned are elapsed time divided by interval, capped at burst. For example, 0.5 tokens
    // plus 2.5 seconds at a 1-second interval gives 3. A non-positive interval never refills.
    const double earned = std::chrono::duration<double>(now - bucket.refilled) /
                          std::chrono::duration<double>(interval_);
    bucket.tokens = std::min(static_cast<double>(burst_), bucket.tokens + earned);
    bucket.refilled = now;
}

void SourceLogLimiter::ForgetOldestIfFull() {
    // Evicts by first arrival, not by last use, until there is room for one more. arrival_ and
    // buckets_ hold the same sources.
    while (buckets_.size() >= capacity_ && !arrival_.empty()) {
        buckets_.erase(arrival_.front());
        arrival_.pop_front();
    }
}

SourceLogLimiter::Verdict SourceLogLimiter::Take(const std::string& source, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = buckets_.find(source);
    if (it == buckets_.end()) {
        ForgetOldestIfFull();
        // A new source starts full: with burst 5, its first five lines pass at once.
        it = buckets_.emplace(source, Bucket{static_cast<double>(burst_), now, 0}).first;
        arrival_.push_back(source);
    }
    Bucket& bucket = it->second;
    Refill(bucket, now);
    // A held-back line is only counted; the count is reported with the next line let through, then
    // reset.
    if (bucket.tokens < 1.0) {
        ++bucket.suppressed;
        return {};
    }
    bucket.tokens -= 1.0;
    Verdict verdict{true, bucket.suppressed};
    bucket.suppressed = 0;
    return verdict;
}

std::size_t SourceLogLimiter::size() const {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

void WriteLogFrom(SourceLogLimiter& limiter, const std::string& source, const std::string& line,
                  SourceLogLimiter::Clock::time_point now) {
    const SourceLogLimiter::Verdict verdict = limiter.Take(source, now);
    if (!verdict.allowed)
        return;
    if (verdict.suppressedBefore > 0) {
        WriteLog(std::to_string(verdict.suppressedBefore) + " more lines from " + source +
                 " suppressed");
    }
    WriteLog(line);
}

void WriteLogFrom(SourceLogLimiter& limiter, const std::string& source, const std::string& line) {
    WriteLogFrom(limiter, source, line, SourceLogLimiter::Clock::now());
}

}  // namespace zentrana
