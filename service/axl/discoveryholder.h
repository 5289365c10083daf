#pragma once

#include <memory>
#include <mutex>

#include "service/axl/ciscoaxlthread.h"

namespace zentrana {

// The service's discovery thread, as the commands that read or wake it find it. A command takes
// its own reference, so a thread replaced while a command uses it ends when that command lets
// go of it; otherwise it ends in Replace, outside the lock, so commands never wait for it.
class DiscoveryHolder {
  public:
    DiscoveryHolder() = default;
    DiscoveryHolder(const DiscoveryHolder&) = delete;
    DiscoveryHolder& operator=(const DiscoveryHolder&) = delete;

    // Empty before the first Replace and after Stop.
    std::shared_ptr<TCiscoAXLThread> Current() const;
    void Replace(std::shared_ptr<TCiscoAXLThread> thread);
    // Asks the current thread to end, abandoning a request under way, and lets go of it.
    void Stop();

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<TCiscoAXLThread> thread_;
};

}  // namespace zentrana
