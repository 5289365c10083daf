/*
 * Keeps the running test pages and the group of each in two vectors kept in step by index, under
 * one mutex. Add prunes ended pages before admitting a new one, and StopAll empties the list for
 * good. Pages that are let go are destroyed only after the mutex is released.
 */
#include "service/commands/testpages.h"

#include <algorithm>
#include <iterator>

namespace zentrana {

TestPages::Start TestPages::Add(int zoneid,
                                const std::function<std::shared_ptr<TCiscoSendThread>()>& create) {
    // Released outside the lock: letting go of a page joins its thread.
    Pages letGo;
    // Taken after letGo is declared, so the lock is released before letGo is destroyed.
    std::lock_guard lock(mutex_);
    // Pruning first frees the group and the slot of each ended page: with 16 running and one of
    // them ended, a new page is admitted.
    letGo = TakeEndedLocked();
    const Start admitted = AdmitLocked(zoneid);
    if (admitted != Start::Started) {
        return admitted;
    }
    // create runs under the lock, so two requests for one group cannot both be admitted.
    auto page = create();
    if (stopped_) {
        letGo.push_back(std::move(page));
    } else {
        running_.push_back(std::move(page));
        zones_.push_back(zoneid);
    }
    return Start::Started;
}

TestPages::Start TestPages::AdmitLocked(int zoneid) const {
    // The group is checked before the count, so a full list still answers GroupPaging for a group
    // that is already paging.
    if (std::find(zones_.begin(), zones_.end(), zoneid) != zones_.end()) {
        return Start::GroupPaging;
    }
    return running_.size() >= kMostRunning ? Start::TooMany : Start::Started;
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
        zones_.clear();
    }
    pages.clear();
}

TestPages::Pages TestPages::TakeEndedLocked() {
    Pages ended;
    Pages running;
    std::vector<int> zones;
    for (std::size_t i = 0; i < running_.size(); ++i) {
        if (running_[i]->ended()) {
            ended.push_back(std::move(running_[i]));
        } else {
            running.push_back(std::move(running_[i]));
            zones.push_back(zones_[i]);
        }
    }
    running_.swap(running);
    zones_.swap(zones);
    return ended;
}

}  // namespace zentrana
