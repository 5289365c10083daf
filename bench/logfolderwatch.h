#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace zentrana::bench {

// What the service writes to its log folder while a benchmark runs. The service keeps a few
// files of limited size and deletes the oldest, so the size of the folder alone hides what a
// busy service wrote. It starts a new file once a second at most and deletes one only after
// several newer ones, so when sampled every few hundred milliseconds the largest size seen of
// each file adds up to everything written.
class LogFolderWatch {
  public:
    // Takes the first sample.
    explicit LogFolderWatch(std::filesystem::path folder);

    void Sample();

    // Bytes in the folder at the last sample.
    std::uintmax_t FolderBytes() const;
    int Files() const { return static_cast<int>(current_.size()); }
    // The folder's size at the last sample less its size at the first; negative when the
    // service deleted more than it wrote.
    std::intmax_t FolderGrowth() const;
    // Bytes written since the first sample, including those of files deleted since.
    std::uintmax_t BytesWritten() const;
    // Files seen by a sample that are gone by the last one.
    int FilesDeleted() const;
    // False when a file that was there at the first sample is gone: the start of the log,
    // with its header, is lost.
    bool BeginningKept() const;

  private:
    using Sizes = std::map<std::string, std::uintmax_t>;
    Sizes Read() const;

    std::filesystem::path folder_;
    Sizes first_;
    Sizes current_;
    Sizes largest_;
};

}  // namespace zentrana::bench
