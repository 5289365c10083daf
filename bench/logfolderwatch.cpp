/*
 * Tracks a log folder as three name-to-size maps: the sizes at the first read, those at the latest
 * read, and the largest size seen for every file name ever seen. The constructor fills all three
 * from one read; each Sample replaces the current map and raises the largest sizes; the queries
 * only compare the maps, so their answers change only when Sample is called.
 */
#include "bench/logfolderwatch.h"

#include <algorithm>
#include <numeric>
#include <system_error>
#include <utility>

namespace zentrana::bench {

namespace {

// An empty map sums to 0.
std::uintmax_t Total(const std::map<std::string, std::uintmax_t>& sizes) {
    return std::accumulate(sizes.begin(), sizes.end(), std::uintmax_t{0},
                           [](std::uintmax_t sum, const auto& file) { return sum + file.second; });
}

}  // namespace

LogFolderWatch::LogFolderWatch(std::filesystem::path folder) : folder_(std::move(folder)) {
    first_ = Read();
    current_ = first_;
    largest_ = first_;
}

void LogFolderWatch::Sample() {
    current_ = Read();
    for (const auto& [name, size] : current_) {
        // A file seen for the first time is inserted with size 0 and then raised to its current
        // size.
        auto& largest = largest_[name];
        largest = std::max(largest, size);
    }
}

std::uintmax_t LogFolderWatch::FolderBytes() const {
    return Total(current_);
}

std::intmax_t LogFolderWatch::FolderGrowth() const {
    // Signed, so deletions can make it negative; e.g. 300 bytes at first and 200 now give -100.
    return static_cast<std::intmax_t>(Total(current_)) - static_cast<std::intmax_t>(Total(first_));
}

std::uintmax_t LogFolderWatch::BytesWritten() const {
    std::uintmax_t written = 0;
    for (const auto& [name, size] : largest_) {
        const auto before = first_.find(name);
        // Files present at the first read count only their growth, new files their whole largest
        // size; e.g. 100 → largest 400 adds 300, a new file peaking at 250 adds 250. largest_
        // starts as first_ and only grows, so the subtraction cannot go below zero.
        written += size - (before == first_.end() ? 0 : before->second);
    }
    return written;
}

int LogFolderWatch::FilesDeleted() const {
    // Counts over every name ever seen, those of the first read included.
    return static_cast<int>(std::count_if(largest_.begin(), largest_.end(), [&](const auto& file) {
        return !current_.contains(file.first);
    }));
}

bool LogFolderWatch::BeginningKept() const {
    // True when the folder was empty at the first read.
    return std::all_of(first_.begin(), first_.end(),
                       [&](const auto& file) { return current_.contains(file.first); });
}

// A file deleted while the folder is read is left out, as if read a moment later.
LogFolderWatch::Sizes LogFolderWatch::Read() const {
    Sizes sizes;
    std::error_code error;
    // Stops at the first error, so a missing or unreadable folder reads as empty.
    for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code gone;
        // Entries whose size cannot be read, such as subfolders, are left out as well.
        const auto size = it->file_size(gone);
        if (!gone) {
            sizes[it->path().filename().string()] = size;
        }
    }
    return sizes;
}

}  // namespace zentrana::bench
