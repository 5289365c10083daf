#include "service/host/singleinstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zentrana {

SingleInstanceLock::SingleInstanceLock(const std::filesystem::path& lockFile) {
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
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
