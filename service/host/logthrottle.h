#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <unordered_set>
#include <utility>

namespace zentrana {

// Lets at most one log line per key (a source address, say) through per interval, so that a
// peer that keeps sending what is refused cannot fill the log. It remembers a bounded number of
// keys: when a flood of new keys (spoofed sources) fills it, the one let through longest ago is
// forgotten and may be logged again.
//
// The caller passes the time, which keeps tests off the real clock. Not synchronised: calls
// must not overlap.
class LogThrottle {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr Clock::duration kDefaultInterval = std::chrono::minutes(1);
    static constexpr std::size_t kDefaultCapacity = 1024;

    explicit LogThrottle(Clock::duration interval = kDefaultInterval,
                         std::size_t capacity = kDefaultCapacity);

    // True when nothing was let through for key within the interval before now; now counts as
    // its latest line then.
    bool Allow(const std::string& key, Clock::time_point now);

    // The keys remembered.
    std::size_t size() const { return remembered_.size(); }

  private:
    void ForgetExpired(Clock::time_point now);
    void ForgetOldest();

    Clock::duration interval_;
    std::size_t capacity_;
    // The keys within their interval, from the one let through longest ago to the latest.
    std::deque<std::pair<Clock::time_point, std::string>> allowed_;
    std::unordered_set<std::string> remembered_;
};

}  // namespace zentrana
