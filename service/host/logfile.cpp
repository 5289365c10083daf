// Rolling, whole-line log files: see logfile.h.

#include "service/host/logfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "service/host/qxlogging.h"

namespace zentrana {

namespace {

// Files left from an earlier run with names ahead of the clock are skipped, up to this many;
// beyond that the last one tried is appended to.
constexpr int kMaxSecondsAhead = 3600;

bool IsLogFileName(const std::string& name) {
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".log") == 0;
}

}  // namespace

LogFile::LogFile(std::filesystem::path folder, std::size_t maxFileBytes, std::size_t maxGenerations,
                 std::atomic<int>& publishedFd, WriteFunction write)
    : folder_(std::move(folder)),
      maxFileBytes_(maxFileBytes),
      maxGenerations_(maxGenerations),
      publishedFd_(publishedFd),
      write_(write ? std::move(write) : WriteFunction(::write)) {}

LogFile::~LogFile() {
    Close();
}

void LogFile::OpenNew() {
    try {
        // Never a name before the last one, which the oldest-first deletion relies on.
        std::time_t second = std::time(nullptr);
        if (lastNamedSecond_ != kNoSecond && second <= lastNamedSecond_)
            second = lastNamedSecond_ + 1;
        std::filesystem::path path = folder_ / LogFileNameAt(second);
        for (int tries = 0; tries < kMaxSecondsAhead; ++tries) {
            std::error_code ec;
            if (!std::filesystem::exists(path, ec))
                break;
            path = folder_ / LogFileNameAt(++second);
        }
        lastNamedSecond_ = second;
        Close();
        currentPath_ = path;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        ::fchmod(fd, 0600);
        struct stat st {};
        size_ = (::fstat(fd, &st) == 0) ? static_cast<std::size_t>(st.st_size) : 0;
        fd_ = fd;
        publishedFd_.store(fd, std::memory_order_release);
    } catch (...) {
    }
}

void LogFile::Close() {
    if (fd_ < 0)
        return;
    publishedFd_.store(-1, std::memory_order_release);
    ::close(fd_);
    fd_ = -1;
}

bool LogFile::WriteLine(const std::string& line) {
    if (fd_ < 0)
        return false;
    const bool written = WriteWhole(line);
    if (size_ >= maxFileBytes_) {
        OpenNew();
        EnforceGenerations();
    }
    return written;
}

// One write call; a short one (full disk, file size limit) is undone so that no line is ever
// left cut in half.
bool LogFile::WriteWhole(const std::string& line) {
    ssize_t n;
    do {
        n = write_(fd_, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(line.size())) {
        size_ += line.size();
        return true;
    }
    if (n > 0) {
        if (::ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
            // The part stays; count it so that the limit still holds.
            size_ += static_cast<std::size_t>(n);
        }
    }
    return false;
}

void LogFile::Maintain() {
    if (fd_ < 0)
        OpenNew();
    EnforceGenerations();
}

void LogFile::EnforceGenerations() {
    try {
        std::vector<std::filesystem::path> logs;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (IsLogFileName(it->path().filename().string()))
                logs.push_back(it->path());
        }
        if (logs.size() <= maxGenerations_)
            return;
        std::sort(logs.begin(), logs.end(), [](const auto& a, const auto& b) {
            return a.filename().string() < b.filename().string();
        });
        std::size_t excess = logs.size() - maxGenerations_;
        for (const auto& path : logs) {
            if (excess == 0)
                break;
            if (fd_ >= 0 && path == currentPath_)
                continue;  // never the open file
            std::filesystem::remove(path, ec);
            --excess;
        }
    } catch (...) {
    }
}

}  // namespace zentrana
