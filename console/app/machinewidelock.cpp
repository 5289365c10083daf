#include "console/app/machinewidelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>

namespace zentrana::console {

namespace {

// Readable by everyone, so that another account can open it and test the lock. A file that
// another user created is opened as it is: a sticky temporary folder refuses O_CREAT on it.
int OpenShared(const std::string& path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int existing = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (existing >= 0 || errno != ENOENT) {
            return existing;
        }
        const int created = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (created >= 0) {
            ::fchmod(created, 0644);
            return created;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

}  // namespace

MachineWideLock::MachineWideLock(const std::string& path) : fd_(OpenShared(path)) {
    acquired_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

MachineWideLock::~MachineWideLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string MachineWideLockPath() {
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("zentrana-console-machine.lock"))
        .toStdString();
}

}  // namespace zentrana::console
