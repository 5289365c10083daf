/*
 * Takes a non-blocking exclusive flock on a lock file and keeps the descriptor open until
 * destruction, because closing it releases the lock. A failure is kept as text: a lock already
 * held reads as another instance in the file's folder, and any other error carries strerror.
 */
#include "service/host/singleinstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zentrana {

SingleInstanceLock::SingleInstanceLock(const std::filesystem::path& lockFile) {
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        failure_ = "cannot create " + lockFile.string() + ": " + std::strerror(errno);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        failure_ = error == EWOULDBLOCK
                       ? "another instance is already running on " + lockFile.parent_path().string()
                       : "cannot lock " + lockFile.string() + ": " + std::strerror(error);
        return;
    }
    descriptor_ = fd;
}

SingleInstanceLock::~SingleInstanceLock() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

}  // namespace zentrana
