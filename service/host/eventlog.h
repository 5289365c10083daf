#pragma once

#include <functional>
#include <string>

namespace zentrana {

// The system log (syslog) carries the few life-cycle events of the service; everything else
// goes to the service log.

// Identifies the process to syslog: ident "Zentrana Application Service", LOG_PID, LOG_DAEMON.
void RegisterEventLogSource();
// One information (LOG_INFO) or error (LOG_ERR) event with `text`. Never throws.
void WriteEventLogInfo(const std::string& text);
void WriteEventLogError(const std::string& text);

// Tests: while set, events go to `sink` (syslog priority, text) instead of syslog.
using EventLogSink = std::function<void(int priority, const std::string& text)>;
void SetEventLogSinkForTesting(EventLogSink sink);

}  // namespace zentrana
