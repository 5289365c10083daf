#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "service/phones/ciscosendthread.h"

namespace zentrana {

// The test pages that have not ended, oldest first. Only the last one can be cut short by
// command; a page started before it runs to its end on its own. Ended pages are let go when the
// next one starts, which joins their threads.
class TestPages {
  public:
    TestPages() = default;
    TestPages(const TestPages&) = delete;
    TestPages& operator=(const TestPages&) = delete;

    // Keeps the page running; once StopAll has run, cuts it short at once instead, so that none
    // is left running after the phone command loop has stopped.
    void Add(std::shared_ptr<TCiscoSendThread> page);
    // The page started last; empty when there is none.
    std::shared_ptr<TCiscoSendThread> Latest() const;
    // Cuts every page short, for good; returns once each has handed its stop commands to the
    // phone command loop.
    void StopAll();

  private:
    using Pages = std::vector<std::shared_ptr<TCiscoSendThread>>;

    // Moves the pages that have ended out of the running ones.
    Pages TakeEndedLocked();

    mutable std::mutex mutex_;
    Pages running_;
    bool stopped_ = false;
};

}  // namespace zentrana
