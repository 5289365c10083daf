#include "service/commands/testpages.h"

#include <algorithm>
#include <iterator>

namespace zentrana {

void TestPages::Add(std::shared_ptr<TCiscoSendThread> page) {
    // Released outside the lock: letting go of a page joins its thread.
    Pages letGo;
    {
        std::lock_guard lock(mutex_);
        letGo = TakeEndedLocked();
        if (stopped_) {
            letGo.push_back(std::move(page));
        } else {
            running_.push_back(std::move(page));
        }
    }
}

std::shared_ptr<TCiscoSendThread> TestPages::Latest() const {
    std::lock_guard lock(mutex_);
    return running_.empty() ? nullptr : running_.back();
}

void TestPages::StopAll() {
    Pages pages;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        pages.swap(running_);
    }
    pages.clear();
}

TestPages::Pages TestPages::TakeEndedLocked() {
    const auto firstEnded = std::stable_partition(running_.begin(), running_.end(),
                                                  [](const auto& page) { return !page->ended(); });
    Pages ended(std::make_move_iterator(firstEnded), std::make_move_iterator(running_.end()));
    running_.erase(firstEnded, running_.end());
    return ended;
}

}  // namespace zentrana
