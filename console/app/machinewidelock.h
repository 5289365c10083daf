#pragma once

#include <string>

namespace zentrana::console {

// An exclusive lock on a file that the consoles of every user on this machine share: held,
// it means no console runs from another account. Kept until the object goes.
class MachineWideLock {
  public:
    explicit MachineWideLock(const std::string& path);
    ~MachineWideLock();
    MachineWideLock(const MachineWideLock&) = delete;
    MachineWideLock& operator=(const MachineWideLock&) = delete;

    // False when another console holds the lock or the file cannot be opened.
    bool Acquired() const { return acquired_; }

  private:
    int fd_ = -1;
    bool acquired_ = false;
};

// The lock file in the temporary folder that every account shares.
std::string MachineWideLockPath();

}  // namespace zentrana::console
