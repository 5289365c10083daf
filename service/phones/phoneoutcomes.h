#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "service/phones/phoneanswer.h"

namespace zentrana {

// The outcomes of a set of phone commands, filled on the phone command loop as the phones
// answer and read by a thread that waits for them. The callbacks hold the collector, so a
// command that outlives its waiter still has somewhere to put its outcome.
class PhoneOutcomes : public std::enable_shared_from_this<PhoneOutcomes> {
  public:
    using Outcomes = std::vector<std::optional<PhoneOutcome>>;

    static std::shared_ptr<PhoneOutcomes> Create(std::size_t count);

    // Takes the outcome of command index; callable from any thread.
    std::function<void(const PhoneOutcome&)> Callback(std::size_t index);
    // Command index will not be sent, so its outcome is not waited for.
    void Skip(std::size_t index);
    bool Skipped(std::size_t index);

    // Waits until every outcome that is still to come has come, at most until deadline.
    Outcomes WaitAll(std::chrono::steady_clock::time_point deadline);
    Outcomes Current();

    explicit PhoneOutcomes(std::size_t count) : outcomes_(count), expected_(count, true) {}

  private:
    bool AllKnownLocked() const;

    std::mutex mutex_;
    std::condition_variable changed_;
    Outcomes outcomes_;
    std::vector<bool> expected_;
};

}  // namespace zentrana
