#include "service/host/eventlog.h"

#include <syslog.h>

#include <mutex>

namespace zentrana {

namespace {

// openlog keeps the pointer: it must stay valid for the whole process.
constexpr const char* kEventSource = "Zentrana Application Service";

std::mutex& SinkMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

EventLogSink& Sink() {
    static EventLogSink* sink = new EventLogSink;
    return *sink;
}

void Report(int priority, const std::string& text) noexcept {
    try {
        {
            std::lock_guard lock(SinkMutex());
            if (Sink()) {
                Sink()(priority, text);
                return;
            }
        }
        // Registering again costs nothing and keeps the ident even when someone else called
        // openlog in between.
        ::openlog(kEventSource, LOG_PID, LOG_DAEMON);
        ::syslog(priority, "%s", text.c_str());
    } catch (...) {
    }
}

}  // namespace

void RegisterEventLogSource() {
    ::openlog(kEventSource, LOG_PID, LOG_DAEMON);
}

void WriteEventLogInfo(const std::string& text) {
    Report(LOG_INFO, text);
}

void WriteEventLogError(const std::string& text) {
    Report(LOG_ERR, text);
}

void SetEventLogSinkForTesting(EventLogSink sink) {
    std::lock_guard lock(SinkMutex());
    Sink() = std::move(sink);
}

}  // namespace zentrana
