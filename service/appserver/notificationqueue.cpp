/*
 * Texts are kept oldest first under one mutex, and they are taken out all at once.
 */
#include "service/appserver/notificationqueue.h"

#include <algorithm>

namespace zentrana {

void NotificationQueue::Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
}

void NotificationQueue::Close() {
    std::lock_guard lock(mutex_);
    open_ = false;
    // Texts already queued are discarded rather than sent.
    texts_.clear();
}

void NotificationQueue::Append(std::string text) {
    std::lock_guard lock(mutex_);
    if (open_) {
        texts_.push_back(std::move(text));
    }
}

std::vector<std::string> NotificationQueue::TakeNewestFirst() {
    std::vector<std::string> taken;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the queue in one step and keeps the lock short; the reversal below runs
        // without holding it.
        taken.swap(texts_);
    }
    std::reverse(taken.begin(), taken.end());
    return taken;
}

std::size_t NotificationQueue::Size() const {
    std::lock_guard lock(mutex_);
    return texts_.size();
}

}  // namespace zentrana
