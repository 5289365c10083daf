#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace zentrana {

// Notification texts waiting for the service loop, which sends them to the console. Appended by
// worker threads, drained by the service thread. Appends while the queue is closed (before the
// service runs and from the stop sequence on) are dropped.
class NotificationQueue {
  public:
    void Open();
    void Close();
    void Append(std::string text);
    // Removes and returns everything queued, the most recently queued first.
    std::vector<std::string> TakeNewestFirst();
    std::size_t Size() const;

  private:
    mutable std::mutex mutex_;
    bool open_ = false;
    std::vector<std::string> texts_;
};

}  // namespace zentrana
