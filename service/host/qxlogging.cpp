// Service log: callers queue a line; one writer thread folds repeated lines, adds the time
// stamps and appends the lines to the current file, which moves on to the next file as soon as
// it reaches its size limit.

#include "service/host/qxlogging.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "service/host/globals.h"
#include "service/host/logfile.h"
#include "service/host/logrepeatfolder.h"

#ifndef ZENTRANA_VERSION
// WriteLogHeader prints this when the build defines no version.
#define ZENTRANA_VERSION "0.0.0"
#endif

namespace zentrana {

namespace {

// Entries waiting for the writer beyond this many bytes are dropped, so that a stuck disk
// cannot make the process run out of memory.
constexpr std::size_t kMaxPendingBytes = 64u * 1024u * 1024u;

// Shared by the calling threads, the writer thread and the flush functions; the mutex guards every
// field. FlushLog waits until writtenCount catches up with the queuedCount it saw at its start.
// StartLogging and StopLogging join writer under LifecycleMutex.
struct LogState {
    std::mutex mutex;
    std::condition_variable wake;      // writer: new entries or stop
    std::condition_variable progress;  // FlushLog: entries written
    std::deque<LogEntry> queue;
    // Text bytes of the entries now in queue; it drops to 0 each time the writer takes the queue.
    std::size_t pendingBytes = 0;
    std::uint64_t queuedCount = 0;   // entries accepted so far
    std::uint64_t writtenCount = 0;  // entries taken care of by the writer so far
    bool accepting = false;          // between StartLogging and StopLogging
    bool stopRequested = false;
    bool writerRunning = false;
    std::thread::id writerId;
    std::thread writer;
    std::filesystem::path folder;
    LogLimits limits;
};

// The first call from any thread creates the state; a function-local static is initialised only
// once, even when threads race.
LogState& State() {
    static LogState* state = new LogState;  // never destroyed: usable during exit
    return *state;
}

// Serialises StartLogging and StopLogging.
std::mutex& LifecycleMutex() {
    // Leaked like the state, so StopLogging still works while static objects are being destroyed
    // at exit.
    static std::mutex* m = new std::mutex;
    return *m;
}

// An atomic cannot be copied, so each LogFile gets this variable by reference. The fatal-signal
// path reads it without taking any lock.
std::atomic<int> currentFd{-1};

// Both on until the service hands over its settings.
std::atomic<bool> loggingEnabled{true};
// Only read by WriteLogHeader.
std::atomic<bool> extendedLogging{true};

// format must take six ints in the order year, month, day, hour, minute, second. tm_year counts
// from 1900 and tm_mon from 0, hence the +1900 and +1. Output longer than 63 characters is cut.
std::string FormatLocal(std::time_t t, const char* format) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

// Queues one entry (the writer adds the time stamp, if any, and the line break). Never throws.
void Enqueue(LogEntry entry) noexcept {
    // Entries are dropped silently before StartLogging, after StopLogging, or when they would push
    // the pending bytes past the cap. For example, with 10 bytes of room an 11-byte entry is
    // dropped while a later 5-byte one is kept. The notification comes after the lock is released.
    try {
        LogState& s = State();
        {
            std::lock_guard lock(s.mutex);
            if (!s.accepting)
                return;
            if (s.pendingBytes + entry.text.size() > kMaxPendingBytes)
                return;
            s.pendingBytes += entry.text.size();
            s.queue.push_back(std::move(entry));
            ++s.queuedCount;
        }
        s.wake.notify_one();
    } catch (...) {
    }
}

// Entries made this way carry no time stamp and skip the loggingEnabled check that WriteLog makes.
void Enqueue(std::string text) noexcept {
    try {
        Enqueue(LogEntry{LogEntry::kNoTimeStamp, std::move(text)});
    } catch (...) {
    }
}

// Runs on the writer thread only.
class Writer {
  public:
    Writer(std::filesystem::path folder, LogLimits limits)
        : file_(std::move(folder), limits.maxFileBytes, limits.maxGenerations, currentFd) {}
    ~Writer() { file_.Close(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Opens the first file (StartLogging does this on the caller's thread, so that the file
    // descriptor is there as soon as StartLogging returns).
    void Open() { file_.OpenNew(); }

    // Records its thread id so FlushLogFor can tell when it is called on this thread. It wakes for
    // new entries, for a stop, or once a second for PeriodicCheck.
    void Run() {
        LogState& s = State();
        {
            std::lock_guard lock(s.mutex);
            s.writerId = std::this_thread::get_id();
        }
        file_.Maintain();
        auto nextCheck = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        std::deque<LogEntry> batch;
        for (;;) {
            bool stopping;
            {
                std::unique_lock lock(s.mutex);
                s.wake.wait_until(lock, nextCheck,
                                  [&] { return !s.queue.empty() || s.stopRequested; });
                // The swap takes the whole queue at once and leaves an empty deque behind.
                // pendingBytes is reset because these entries no longer count toward the cap.
                batch.swap(s.queue);
                s.pendingBytes = 0;
                stopping = s.stopRequested;
            }
            if (!batch.empty()) {
                const std::size_t count = batch.size();
                // The write happens outside the lock, so callers can keep queueing while the disk
                // is slow.
                WriteBatch(batch);
                batch.clear();
                {
                    std::lock_guard lock(s.mutex);
                    // Entries dropped by the folder or by a failed write still count as handled,
                    // so flush waiters are released.
                    s.writtenCount += count;
                }
                s.progress.notify_all();
            }
            if (stopping) {
                // Entries queued between the swap and the stop flag were taken above only if
                // they were there; take the rest now.
                std::unique_lock lock(s.mutex);
                // continue returns to the wait, whose predicate holds at once because
                // stopRequested stays set.
                if (!s.queue.empty())
                    continue;
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= nextCheck) {
                PeriodicCheck();
                // nextCheck moves forward in whole seconds past now, so a stall does not cause a
                // burst of checks. For example, with nextCheck at t and now at t+3.5 s, nextCheck
                // becomes t+4 s.
                while (nextCheck <= now)
                    nextCheck += std::chrono::seconds(1);
            }
        }
        // Lines the repeat folder still holds back are written before the file closes.
        folded_.clear();
        repeats_.Flush(folded_);
        WriteFolded();
        file_.Close();
    }

  private:
    // Held-back repeats that are due are written first, so they land before the new lines. Take
    // then fills folded_ with the lines to write.
    void WriteBatch(std::deque<LogEntry>& batch) {
        folded_.clear();
        repeats_.FlushIfOver(std::time(nullptr), folded_);
        for (LogEntry& entry : batch) {
            try {
                repeats_.Take(std::move(entry), folded_);
            } catch (...) {
                // Out of memory: the entry is lost.
            }
        }
        WriteFolded();
    }

    // A failure on one line is swallowed so the remaining lines are still written.
    void WriteFolded() {
        for (const LogEntry& entry : folded_) {
            try {
                file_.WriteLine(FormatLine(entry));
            } catch (...) {
            }
        }
        folded_.clear();
    }

    // The time stamp (unless the entry has none), the text and the line break, so that the
    // line goes to the file in one write.
    std::string FormatLine(const LogEntry& entry) {
        std::string line;
        if (entry.second != LogEntry::kNoTimeStamp) {
            // Formatting local time takes a lock: once per second is enough.
            if (entry.second != stampSecond_) {
                stamp_ = LogTimeStampAt(entry.second);
                stampSecond_ = entry.second;
            }
            // The extra 2 is for the space and the line break.
            line.reserve(stamp_.size() + 2 + entry.text.size());
            line += stamp_;
            line += ' ';
        } else {
            line.reserve(entry.text.size() + 1);
        }
        line += entry.text;
        line += '\n';
        return line;
    }

    // Runs even when nothing is queued, so due repeat summaries and file maintenance do not wait
    // for new traffic.
    void PeriodicCheck() {
        folded_.clear();
        repeats_.FlushIfOver(std::time(nullptr), folded_);
        WriteFolded();
        file_.Maintain();
    }

    LogFile file_;
    LogRepeatFolder repeats_;
    std::vector<LogEntry> folded_;
    // Starts at kNoTimeStamp, which a stamped entry never carries, so the first stamped entry
    // always formats.
    std::time_t stampSecond_ = LogEntry::kNoTimeStamp;
    std::string stamp_;
};

std::string ReadFileText(const char* path) {
    // A file that cannot be opened yields an empty string.
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
}

// For example, "  model name\t" becomes "model name", and a string of only whitespace becomes
// empty.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// "module(function+offset) [address]" with the function demangled where possible.
std::string DemangleFrame(const char* symbol) {
    // For example, "prog(_ZN3foo3barEv+0x1a) [0x4005]" becomes "prog(foo::bar()+0x1a) [0x4005]". A
    // frame with no '(' or '+', or with '+' right after '(', is returned unchanged.
    std::string line = symbol;
    const auto open = line.find('(');
    const auto plus = line.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus <= open + 1)
        return line;
    const std::string mangled = line.substr(open + 1, plus - open - 1);
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status == 0 && demangled != nullptr) {
        line = line.substr(0, open + 1) + demangled + line.substr(plus);
    }
    // __cxa_demangle allocates with malloc; free accepts the null pointer left when demangling
    // fails.
    std::free(demangled);
    return line;
}

}  // namespace

std::string LogTimeStampAt(std::time_t time) {
    return FormatLocal(time, "%04d-%02d-%02d %02d:%02d:%02d");
}

std::string LogFileNameAt(std::time_t time) {
    return FormatLocal(time, "%04d-%02d-%02d %02d.%02d.%02d.log");
}

std::string LogTimeStamp() {
    return LogTimeStampAt(std::time(nullptr));
}

std::string LogFileNameForNow() {
    return LogFileNameAt(std::time(nullptr));
}

// The time is taken on the caller's thread, so the stamp shows when the line was logged, not when
// it was written.
void WriteLog(const std::string& text) {
    try {
        if (!loggingEnabled.load(std::memory_order_relaxed))
            return;
        Enqueue(LogEntry{std::time(nullptr), text});
    } catch (...) {
    }
}

// Relaxed stores: another thread may see a change a little late, and no other data depends on
// these flags.
void SetLogOptions(LogOptions options) {
    loggingEnabled.store(options.enabled, std::memory_order_relaxed);
    extendedLogging.store(options.extended, std::memory_order_relaxed);
}

void StartLogging() {
    StartLogging(ProgramDir() / "logs");
}

// On a restart the old writer is joined first; its thread then sets writtenCount to queuedCount,
// which releases any waiting flushes.
void StartLogging(const std::filesystem::path& folder, LogLimits limits) {
    std::lock_guard lifecycle(LifecycleMutex());
    LogState& s = State();
    if (s.writer.joinable()) {
        // Already running: stop the old writer first (tests restart into another folder).
        {
            std::lock_guard lock(s.mutex);
            s.accepting = false;
            s.stopRequested = true;
        }
        s.wake.notify_all();
        s.writer.join();
    }
    ::tzset();
    // The folder and its parents; the log folder itself readable by the service's user only.
    std::error_code ec;
    if (folder.has_parent_path())
        std::filesystem::create_directories(folder.parent_path(), ec);
    // Only the last folder is created with 0700; an existing folder keeps its mode.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        // Nothing can be logged; whoever starts the service must learn where and why.
        std::cerr << "zentranasvc: cannot make the log folder " << folder.string() << ": "
                  << std::strerror(errno) << "; nothing is logged" << std::endl;
    }
    {
        // accepting is set before the writer exists, so entries queued now simply wait in the
        // queue.
        std::lock_guard lock(s.mutex);
        s.folder = folder;
        s.limits = limits;
        s.stopRequested = false;
        s.accepting = true;
        s.writerRunning = true;
    }
    try {
        // The thread's lambda shares ownership of the writer. A throw from Open or from starting
        // the thread lands in the catch below.
        auto writer = std::make_shared<Writer>(folder, limits);
        writer->Open();
        s.writer = std::thread([writer] {
            writer->Run();
            LogState& st = State();
            {
                std::lock_guard lock(st.mutex);
                // Once Run returns, every accepted entry counts as handled and writerRunning is
                // cleared, so no FlushLog waits forever.
                st.writtenCount = st.queuedCount;
                st.writerRunning = false;
            }
            st.progress.notify_all();
        });
    } catch (const std::exception& error) {
        std::cerr << "zentranasvc: cannot write a log file in " << folder.string() << ": "
                  << error.what() << "; nothing is logged" << std::endl;
        std::lock_guard lock(s.mutex);
        // With accepting off, Enqueue drops every later entry.
        s.accepting = false;
        s.writerRunning = false;
    }
}

void WriteLogSystemInfo() {
    try {
        std::string os = "Operating System: ";
        struct utsname u {};
        if (::uname(&u) == 0) {
            os +=
                std::string(u.sysname) + " " + u.release + " " + u.version + " (" + u.machine + ")";
        } else {
            os += "unknown";
        }
        std::string pretty = ReadFileText("/etc/os-release");
        for (std::size_t pos = 0; pos < pretty.size();) {
            auto end = pretty.find('\n', pos);
            if (end == std::string::npos)
                end = pretty.size();
            std::string line = pretty.substr(pos, end - pos);
            if (line.rfind("PRETTY_NAME=", 0) == 0) {
                // 12 is the length of "PRETTY_NAME=". The quotes around the value are removed.
                std::string value = line.substr(12);
                value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
                os += ", " + value;
                break;
            }
            pos = end + 1;
        }
        Enqueue(os);

        std::string model;
        int count = 0;
        const std::string cpuinfo = ReadFileText("/proc/cpuinfo");
        for (std::size_t pos = 0; pos < cpuinfo.size();) {
            auto end = cpuinfo.find('\n', pos);
            if (end == std::string::npos)
                end = cpuinfo.size();
            const std::string line = cpuinfo.substr(pos, end - pos);
            const auto colon = line.find(':');
            if (colon != std::string::npos) {
                const std::string key = Trim(line.substr(0, colon));
                if (key == "processor")
                    ++count;
                if (key == "model name" && model.empty())
                    model = Trim(line.substr(colon + 1));
            }
            pos = end + 1;
        }
        // When /proc/cpuinfo cannot be read or has no processor lines, hardware_concurrency is
        // used instead, and it may return 0.
        if (count == 0)
            count = static_cast<int>(std::thread::hardware_concurrency());
        if (model.empty())
            model = "unknown";
        Enqueue("Processor: " + model + ", " + std::to_string(count) + " logical processor(s)");

        struct sysinfo si {};
        if (::sysinfo(&si) == 0) {
            // The multiplication by mem_unit is done in 64 bits before dividing. For example,
            // 4194304 units of 4096 bytes give 16384 MB.
            const auto mb = [&](unsigned long v) {
                return std::to_string(static_cast<unsigned long long>(v) * si.mem_unit /
                                      (1024ull * 1024ull)) +
                       " MB";
            };
            // This is the share of RAM not free. Integer division rounds the free share down, so
            // 333 free of 1000 gives 67%.
            const unsigned long long load =
                si.totalram == 0 ? 0 : 100ull - (100ull * si.freeram / si.totalram);
            Enqueue("Memory: total " + mb(si.totalram) + ", free " + mb(si.freeram) +
                    ", total swap " + mb(si.totalswap) + ", free swap " + mb(si.freeswap) +
                    ", load " + std::to_string(load) + "%");
        } else {
            Enqueue("Memory: unknown");
        }
    } catch (...) {
    }
}

void WriteLogHeader() {
    try {
        Enqueue(std::string("Zentrana Version: ") + ZENTRANA_VERSION);
        Enqueue("Build Number: 2g");
        char name[256];
        std::string computer;
        if (::gethostname(name, sizeof name) == 0) {
            // gethostname may leave a cut name without a terminator, so one is set. When the call
            // fails, the name stays empty.
            name[sizeof name - 1] = '\0';
            computer = name;
        }
        Enqueue("Computer Name: " + computer);
        Enqueue(std::string("Extended Logging: ") +
                (extendedLogging.load(std::memory_order_relaxed) ? "True" : "False"));
    } catch (...) {
    }
}

void WriteLogStackTrace() {
    try {
        void* frames[128];
        // At most 128 frames are captured. backtrace_symbols returns one malloc block, freed with
        // free; when it returns null, each frame shows as "?".
        const int count = ::backtrace(frames, 128);
        char** symbols = ::backtrace_symbols(frames, count);
        std::string entry = "Call stack:";
        for (int i = 0; i < count; ++i) {
            entry += "\n  #" + std::to_string(i) + " ";
            entry += symbols != nullptr ? DemangleFrame(symbols[i]) : std::string("?");
        }
        std::free(symbols);
        Enqueue(std::move(entry));
    } catch (...) {
    }
}

void FlushLog() {
    try {
        LogState& s = State();
        std::unique_lock lock(s.mutex);
        // Only entries queued before this call are waited for. The wait returns at once when no
        // writer runs.
        const std::uint64_t target = s.queuedCount;
        s.progress.wait(lock, [&] { return s.writtenCount >= target || !s.writerRunning; });
    } catch (...) {
    }
}

bool FlushLogFor(std::chrono::milliseconds timeout) {
    try {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        LogState& s = State();
        std::unique_lock lock(s.mutex, std::defer_lock);
        // The lock is tried every millisecond instead of a blocking lock, so a mutex held by a
        // thread that will never release it cannot keep the caller past the deadline.
        while (!lock.try_lock()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // On the writer thread the count could never advance while it waits here.
        if (s.writerRunning && s.writerId == std::this_thread::get_id())
            return false;
        const std::uint64_t target = s.queuedCount;
        // The result is the predicate's value: true when everything is written or the writer has
        // gone.
        return s.progress.wait_until(lock, deadline,
                                     [&] { return s.writtenCount >= target || !s.writerRunning; });
    } catch (...) {
        return false;
    }
}

// Joining the writer drains the queue first. Whatever is left afterwards, when no writer ran, is
// discarded and counted as written so waiting flushes return.
void StopLogging() {
    std::lock_guard lifecycle(LifecycleMutex());
    LogState& s = State();
    {
        std::lock_guard lock(s.mutex);
        s.accepting = false;
        s.stopRequested = true;
    }
    s.wake.notify_all();
    if (s.writer.joinable())
        s.writer.join();
    std::lock_guard lock(s.mutex);
    s.queue.clear();
    s.pendingBytes = 0;
    s.writtenCount = s.queuedCount;
    s.progress.notify_all();
}

int CurrentLogFileDescriptor() {
    // This is an acquire load; the value is -1 when no log file is open.
    return currentFd.load(std::memory_order_acquire);
}

}  // namespace zentrana
