#pragma once

#include <chrono>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <string>

namespace zentrana {

// One time-stamped line to the service log, only while logging is enabled. Never blocks on the
// disk and never throws; callable from every thread.
void WriteLog(const std::string& text);

// The logging settings (EnableLogging, ExtendedLogging); both are on until they are set.
struct LogOptions {
    bool enabled = true;
    bool extended = true;  // only shown in the header
};
void SetLogOptions(LogOptions options);

// Creates ProgramDir()/logs and starts the writer thread.
void StartLogging();
// Same, with an explicit folder and limits (tests).
struct LogLimits {
    std::size_t maxFileBytes = 250000;
    std::size_t maxGenerations = 5;
};
void StartLogging(const std::filesystem::path& folder, LogLimits limits = {});

// Operating system, processor and memory, each as one entry without time stamp.
void WriteLogSystemInfo();
// The four header lines ("Zentrana Version: ", "Build Number: 2g", "Computer Name: ",
// "Extended Logging: ").
void WriteLogHeader();
// The calling thread's call stack as one entry without time stamp, also while logging is
// disabled.
void WriteLogStackTrace();

// Blocks until every line queued so far is written to the file.
void FlushLog();
// Like FlushLog, but gives up after `timeout` and never waits for the log's lock longer than
// that (used by the last-chance handler, which may run on any thread in any state). False when
// it gave up or runs on the writer thread.
bool FlushLogFor(std::chrono::milliseconds timeout);
// Flushes and ends the writer thread (process exit and tests).
void StopLogging();

// File descriptor of the open log file, or -1. Read by the fatal-signal handler, which cannot
// use the queue.
int CurrentLogFileDescriptor();

// "yyyy-mm-dd hh:mm:ss" in local time.
std::string LogTimeStamp();
// "yyyy-mm-dd hh.mm.ss.log" in local time.
std::string LogFileNameForNow();
// The same two for a given time (tests).
std::string LogTimeStampAt(std::time_t time);
std::string LogFileNameAt(std::time_t time);

}  // namespace zentrana
