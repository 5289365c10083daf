#include "service/host/crashhandler.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "service/host/qxlogging.h"

namespace zentrana {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kAltStackSize = 128 * 1024;
constexpr int kMaxFrames = 64;

std::atomic<bool> terminating{false};

// Async-signal-safe: plain write(2), retried on EINTR and partial writes.
void WriteRaw(int fd, const char* data, std::size_t size) {
    while (fd >= 0 && size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Writes `text` and the call stack to the log file and to stderr. Async-signal-safe once
// backtrace() has been called before (InstallCrashHandler does that).
void Report(const char* text, std::size_t size) {
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    const int logFd = CurrentLogFileDescriptor();
    if (logFd >= 0) {
        WriteRaw(logFd, text, size);
        ::backtrace_symbols_fd(frames, count, logFd);
    }
    WriteRaw(STDERR_FILENO, text, size);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

void OnFatalSignal(int sig) {
    const int savedErrno = errno;
    char message[48] = "Fatal signal ";
    std::size_t len = std::strlen(message);
    char digits[12];
    std::size_t n = 0;
    unsigned value = static_cast<unsigned>(sig);
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < sizeof digits);
    while (n > 0)
        message[len++] = digits[--n];
    message[len++] = '\n';
    Report(message, len);
    errno = savedErrno;
    // SA_RESETHAND has restored the default action: die of the same signal. The signal may be
    // blocked while this handler runs; it is then delivered as soon as the handler returns (and
    // a faulting instruction faults again).
    ::raise(sig);
}

[[noreturn]] void OnTerminate() {
    if (!terminating.exchange(true)) {
        std::string text = "unknown exception";
        try {
            if (std::exception_ptr current = std::current_exception()) {
                try {
                    std::rethrow_exception(current);
                } catch (const std::exception& e) {
                    text = e.what();
                } catch (...) {
                }
            }
            // Lines queued just before the failure belong before the report (bounded wait: the
            // log may be the very thing that failed).
            (void)FlushLogFor(std::chrono::milliseconds(500));
            const std::string message = "Fatal error: " + text + "\n";
            Report(message.data(), message.size());
        } catch (...) {
            static const char fallback[] = "Fatal error: unknown exception\n";
            Report(fallback, sizeof fallback - 1);
        }
    }
    // abort() raises SIGABRT: the report is already written, so let it die without a second one.
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
}

}  // namespace

void InstallAlternateSignalStack() {
    thread_local std::unique_ptr<char[]> stack;
    if (stack)
        return;
    stack = std::make_unique<char[]>(kAltStackSize);
    stack_t ss{};
    ss.ss_sp = stack.get();
    ss.ss_size = kAltStackSize;
    ss.ss_flags = 0;
    if (::sigaltstack(&ss, nullptr) != 0)
        stack.reset();
}

void InstallCrashHandler() {
    // backtrace() loads libgcc on its first call, which allocates: do it now, not in a handler.
    void* warmUp[4];
    (void)::backtrace(warmUp, 4);

    std::set_terminate(OnTerminate);

    InstallAlternateSignalStack();
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (int sig : kFatalSignals)
        ::sigaction(sig, &action, nullptr);
}

}  // namespace zentrana
