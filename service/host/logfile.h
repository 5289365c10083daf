#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

namespace zentrana {

// The service log's files in one folder: appends whole lines to the current file, starts the
// next file as soon as the current one reaches its size limit, and deletes the oldest files
// beyond the number kept. Used by the log's writer thread only.
class LogFile {
  public:
    // write(2) by default; tests pass one that fails part way.
    using WriteFunction = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

    LogFile(std::filesystem::path folder, std::size_t maxFileBytes, std::size_t maxGenerations,
            std::atomic<int>& publishedFd, WriteFunction write = {});
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens a new file named after the current second, or after the first later second whose
    // file does not exist yet and is later than the last file's: several files filled within
    // one second get names a second apart, in the order they were written.
    void OpenNew();
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Appends line, which ends with its line break, entirely or not at all, then moves on to a
    // new file when this one has reached its limit. False when the line was not written.
    bool WriteLine(const std::string& line);

    // Opens a file again after a failure and deletes the oldest generations.
    void Maintain();
    void EnforceGenerations();

  private:
    bool WriteWhole(const std::string& line);

    std::filesystem::path folder_;
    std::size_t maxFileBytes_;
    std::size_t maxGenerations_;
    std::atomic<int>& publishedFd_;
    WriteFunction write_;
    static constexpr std::time_t kNoSecond = -1;
    std::time_t lastNamedSecond_ = kNoSecond;
    std::filesystem::path currentPath_;
    int fd_ = -1;
    std::size_t size_ = 0;
};

}  // namespace zentrana
