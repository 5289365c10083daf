#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "service/phones/ciscosendthread.h"

namespace zentrana {

// The test pages that have not ended, oldest first. Only the last one can be cut short by
// command; a page started before it runs to its end on its own. Ended pages are let go when the
// next one starts, which joins their threads.
//
// One page per group at a time (a second would command the same phones), and a bounded number
// at once: each page is a thread and its sender, and a console in a loop must not be able to
// exhaust the service.
class TestPages {
  public:
    static constexpr std::size_t kMostRunning = 16;

    enum class Start { Started, GroupPaging, TooMany };

    TestPages() = default;
    TestPages(const TestPages&) = delete;
    TestPages& operator=(const TestPages&) = delete;

    // Starts the page of group zoneid that create makes, unless that group is paging or
    // kMostRunning pages run; create is not called then. Once StopAll has run, the page is cut
    // short at once instead, so that none is left running after the phone command loop has
    // stopped.
    Start Add(int zoneid, const std::function<std::shared_ptr<TCiscoSendThread>()>& create);
    // The page started last; empty when there is none.
    std::shared_ptr<TCiscoSendThread> Latest() const;
    // Cuts every page short, for good; returns once each has handed its stop commands to the
    // phone command loop.
    void StopAll();

  private:
    using Pages = std::vector<std::shared_ptr<TCiscoSendThread>>;

    // Moves the pages that have ended out of the running ones.
    Pages TakeEndedLocked();
    Start AdmitLocked(int zoneid) const;

    mutable std::mutex mutex_;
    Pages running_;
    // The group of each running page, in the same order.
    std::vector<int> zones_;
    bool stopped_ = false;
};

}  // namespace zentrana
