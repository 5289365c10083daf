#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

namespace zentrana {

// One entry of the service log: its text and the second it was logged in, or no second for
// entries written without a time stamp (header, system information, call stacks).
struct LogEntry {
    static constexpr std::time_t kNoTimeStamp = -1;
    std::time_t second = kNoTimeStamp;
    std::string text;
};

// Folds a line repeated within its second into the first one and a count, the way syslog
// does, so that a tight loop logging the same error costs two lines instead of thousands.
class LogRepeatFolder {
  public:
    // Appends to out what is to be written for entry: nothing while it repeats the previous
    // line within the same second, else the pending count (if any) and the entry.
    void Take(LogEntry entry, std::vector<LogEntry>& out);
    // Appends the pending count once the second of the repeated line is over.
    void FlushIfOver(std::time_t now, std::vector<LogEntry>& out);
    // Appends the pending count, if any (the log is closing).
    void Flush(std::vector<LogEntry>& out);

  private:
    std::time_t lastSecond_ = LogEntry::kNoTimeStamp;
    std::string lastText_;
    std::size_t repeats_ = 0;
};

}  // namespace zentrana
