#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace zentrana::console {

// The console's diagnostic lines: "yyyy-mm-dd hh:mm:ss " and the text, written only while
// logging is enabled (the service's ENABLELOGGING once start-up has read it). Callable from
// any thread; a failure while writing is ignored.
class ConsoleLog {
  public:
    using Writer = std::function<void(std::string_view line)>;

    // Lines go to standard error until SetWriter or SetFile names another place.
    explicit ConsoleLog(bool enabled = true);

    void SetEnabled(bool enabled);
    bool Enabled() const;
    // Appends each line to this file (created with its folder when missing).
    void SetFile(std::string path);
    // Hands each whole line (time stamp included, no line break) to writer.
    void SetWriter(Writer writer);

    void WriteLog(std::string_view text);

  private:
    std::atomic<bool> enabled_;
    std::mutex mutex_;
    Writer writer_;
};

}  // namespace zentrana::console
