#include <mutex>

#include "service/axl/ciscoaxlthread.h"

namespace zentrana {

namespace {
std::mutex threadLock;
std::shared_ptr<TCiscoAXLThread> serviceThread;
}  // namespace

std::shared_ptr<TCiscoAXLThread> ServiceAXLThread() {
    std::lock_guard lock(threadLock);
    return serviceThread;
}

void SetServiceAXLThread(std::shared_ptr<TCiscoAXLThread> thread) {
    {
        std::lock_guard lock(threadLock);
        serviceThread.swap(thread);
    }
    // The replaced thread ends here, outside the lock, unless a command still holds it.
    thread.reset();
}

}  // namespace zentrana
