#pragma once

#include <filesystem>
#include <string>

namespace zentrana {

// Holds an exclusive lock on a file for the life of the process; a second process asking for
// the same file learns at once that it is not alone.
class SingleInstanceLock {
  public:
    explicit SingleInstanceLock(const std::filesystem::path& lockFile);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // False when another process holds the lock or the file cannot be opened.
    bool Acquired() const { return descriptor_ >= 0; }
    // Why the lock was not acquired, for a person; empty when it was. A home folder that cannot
    // be written is not "another instance".
    const std::string& failure() const { return failure_; }

  private:
    int descriptor_ = -1;
    std::string failure_;
};

}  // namespace zentrana
