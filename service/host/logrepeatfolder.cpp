// Folding of repeated log lines: see logrepeatfolder.h.

#include "service/host/logrepeatfolder.h"

#include <utility>

namespace zentrana {

void LogRepeatFolder::Take(LogEntry entry, std::vector<LogEntry>& out) {
    const bool stamped = entry.second != LogEntry::kNoTimeStamp;
    if (stamped && entry.second == lastSecond_ && entry.text == lastText_) {
        ++repeats_;
        return;
    }
    Flush(out);
    if (stamped) {
        lastSecond_ = entry.second;
        lastText_ = entry.text;
    } else {
        lastSecond_ = LogEntry::kNoTimeStamp;
        lastText_.clear();
    }
    out.push_back(std::move(entry));
}

void LogRepeatFolder::FlushIfOver(std::time_t now, std::vector<LogEntry>& out) {
    if (repeats_ > 0 && now != lastSecond_)
        Flush(out);
}

void LogRepeatFolder::Flush(std::vector<LogEntry>& out) {
    if (repeats_ == 0)
        return;
    out.push_back(
        LogEntry{lastSecond_, "last message repeated " + std::to_string(repeats_) + " times"});
    repeats_ = 0;
    // A further copy of the line after the count starts a new run.
    lastSecond_ = LogEntry::kNoTimeStamp;
    lastText_.clear();
}

}  // namespace zentrana
