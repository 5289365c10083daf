/*
 * Holds received service messages in a deque guarded by one mutex; Add appends, bumps an addition
 * counter and wakes every waiter. WaitTakeFirst searches by object and method name whenever it
 * wakes and removes the oldest match, and TakeFirst does the same without waiting. WaitForAdd
 * watches the counter, not the contents, so it also sees additions taken in between.
 */
#include "console/client/messagelist.h"

#include <algorithm>

namespace zentrana::console {

namespace {

auto FindFirst(std::deque<TQXMessageRec>& messages, std::string_view objectname,
               std::string_view methodname) {
    return std::find_if(messages.begin(), messages.end(), [&](const TQXMessageRec& message) {
        return message.objectname == objectname && message.methodname == methodname;
    });
}

}  // namespace

void TQXMessageList::Add(TQXMessageRec message) {
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
        ++additions_;
    }
    // Notified after the lock is released, so woken waiters do not block straight away on the
    // mutex.
    added_.notify_all();
}

std::optional<TQXMessageRec> TQXMessageList::TakeFirst(std::string_view objectname,
                                                       std::string_view methodname) {
    return WaitTakeFirst(objectname, methodname, std::chrono::milliseconds(0));
}

std::optional<TQXMessageRec> TQXMessageList::WaitTakeFirst(std::string_view objectname,
                                                           std::string_view methodname,
                                                           std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    auto found = messages_.end();
    // The predicate runs before any wait, so a matching entry already queued is taken at once;
    // with a timeout of 0 this is a plain search.
    added_.wait_for(lock, timeout, [&] {
        found = FindFirst(messages_, objectname, methodname);
        return found != messages_.end();
    });
    if (found == messages_.end()) {
        return std::nullopt;
    }
    TQXMessageRec message = std::move(*found);
    messages_.erase(found);
    return message;
}

std::optional<TQXMessageRec> TQXMessageList::TakeOldest() {
    std::lock_guard lock(mutex_);
    if (messages_.empty()) {
        return std::nullopt;
    }
    TQXMessageRec message = std::move(messages_.front());
    messages_.pop_front();
    return message;
}

std::size_t TQXMessageList::Count() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
}

bool TQXMessageList::WaitForAdd(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const std::uint64_t before = additions_;
    return added_.wait_for(lock, timeout, [&] { return additions_ != before; });
}

}  // namespace zentrana::console
