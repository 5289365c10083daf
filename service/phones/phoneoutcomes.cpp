/*
 * Keeps one optional outcome per command under one mutex and wakes waiters after every change. A
 * callback keeps the collector alive and fills its slot, and Skip removes a slot from what WaitAll
 * waits for. WaitAll returns a copy once each expected slot is filled or the deadline passes, so
 * slots filled late stay empty in that copy.
 */
#include "service/phones/phoneoutcomes.h"

namespace zentrana {

std::shared_ptr<PhoneOutcomes> PhoneOutcomes::Create(std::size_t count) {
    return std::make_shared<PhoneOutcomes>(count);
}

std::function<void(const PhoneOutcome&)> PhoneOutcomes::Callback(std::size_t index) {
    return [self = shared_from_this(), index](const PhoneOutcome& outcome) {
        {
            std::lock_guard lock(self->mutex_);
            self->outcomes_[index] = outcome;
        }
        self->changed_.notify_all();
    };
}

void PhoneOutcomes::Skip(std::size_t index) {
    {
        std::lock_guard lock(mutex_);
        expected_[index] = false;
    }
    changed_.notify_all();
}

bool PhoneOutcomes::Skipped(std::size_t index) {
    std::lock_guard lock(mutex_);
    return !expected_[index];
}

bool PhoneOutcomes::AllKnownLocked() const {
    for (std::size_t i = 0; i < outcomes_.size(); ++i) {
        if (expected_[i] && !outcomes_[i]) {
            return false;
        }
    }
    return true;
}

PhoneOutcomes::Outcomes PhoneOutcomes::WaitAll(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // The predicate is checked again on each wake, so a notify for another slot does not end the
    // wait early.
    changed_.wait_until(lock, deadline, [this] { return AllKnownLocked(); });
    return outcomes_;
}

PhoneOutcomes::Outcomes PhoneOutcomes::Current() {
    std::lock_guard lock(mutex_);
    return outcomes_;
}

}  // namespace zentrana
