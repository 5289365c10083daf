#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zentrana::console {

// One reply or notification as the service sent it.
struct TQXMessageRec {
    std::string objectname;  // NAME of the message's first child
    std::string methodname;  // NAME of its second child
    std::string xmlstring;   // the whole message text (UTF-8)
};

// The messages the reader thread received and nobody has taken yet, oldest first. The reader
// thread adds while the user-interface thread takes; every operation holds the list's mutex.
class TQXMessageList {
  public:
    void Add(TQXMessageRec message);

    // The oldest entry with exactly these names, removed from the list.
    std::optional<TQXMessageRec> TakeFirst(std::string_view objectname,
                                           std::string_view methodname);
    // The same, waiting up to timeout for such an entry to arrive.
    std::optional<TQXMessageRec> WaitTakeFirst(std::string_view objectname,
                                               std::string_view methodname,
                                               std::chrono::milliseconds timeout);
    // The oldest entry, whatever it is (the main window's notification timer).
    std::optional<TQXMessageRec> TakeOldest();

    std::size_t Count() const;
    // Waits until an entry is added after this call began, or the time passes; true when one
    // was added.
    bool WaitForAdd(std::chrono::milliseconds timeout);

  private:
    mutable std::mutex mutex_;
    std::condition_variable added_;
    std::deque<TQXMessageRec> messages_;
    std::uint64_t additions_ = 0;
};

}  // namespace zentrana::console
