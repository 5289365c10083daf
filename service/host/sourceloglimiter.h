#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zentrana {

// Bounds what one outside source (an address) can make the service log: a burst of a few
// lines, then one line per interval. When a line is let through again it says how many were
// suppressed since the last one. Remembers a bounded number of sources; a flood of new ones
// (spoofed addresses) forgets the one first seen longest ago.
//
// The caller passes the time, which keeps tests off the real clock. Safe to call from several
// threads.
class SourceLogLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t kDefaultBurst = 5;
    static constexpr Clock::duration kDefaultInterval = std::chrono::seconds(1);
    static constexpr std::size_t kDefaultCapacity = 1024;

    explicit SourceLogLimiter(std::size_t burst = kDefaultBurst,
                              Clock::duration interval = kDefaultInterval,
                              std::size_t capacity = kDefaultCapacity);

    struct Verdict {
        bool allowed = false;
        std::size_t suppressedBefore = 0;  // lines held back since the last one let through
    };
    Verdict Take(const std::string& source, Clock::time_point now);

    std::size_t size() const;

  private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point refilled;
        std::size_t suppressed = 0;
    };
    void Refill(Bucket& bucket, Clock::time_point now) const;
    void ForgetOldestIfFull();

    std::size_t burst_;
    Clock::duration interval_;
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::deque<std::string> arrival_;  // sources in the order first seen
};

// Writes line to the service log if limiter lets source through now, preceded by
// "N more lines from SOURCE suppressed" when lines were held back since the last one.
void WriteLogFrom(SourceLogLimiter& limiter, const std::string& source, const std::string& line);
void WriteLogFrom(SourceLogLimiter& limiter, const std::string& source, const std::string& line,
                  SourceLogLimiter::Clock::time_point now);

}  // namespace zentrana
