#include "service/axl/discoveryholder.h"

namespace zentrana {

std::shared_ptr<TCiscoAXLThread> DiscoveryHolder::Current() const {
    std::lock_guard lock(mutex_);
    return thread_;
}

void DiscoveryHolder::Replace(std::shared_ptr<TCiscoAXLThread> thread) {
    {
        std::lock_guard lock(mutex_);
        thread_.swap(thread);
    }
    // The replaced thread ends here, outside the lock, unless a command still holds it.
    thread.reset();
}

void DiscoveryHolder::Stop() {
    if (const auto current = Current()) {
        current->Terminate();
    }
    Replace(nullptr);
}

}  // namespace zentrana
