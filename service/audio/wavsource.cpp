/*
 * Supplies WAV bytes by offset from either an in-memory image or an open file descriptor. Both
 * readers copy only what lies before the size, leave the rest of the output untouched and return
 * the count, so a caller that zeroes its buffer sees bytes past the end as zero.
 */
#include "service/audio/wavsource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace zentrana {

namespace {

std::string ErrorText(int error) {
    return std::system_category().message(error);
}

}  // namespace

std::size_t TSpanByteSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (offset >= bytes_.size()) {
        return 0;
    }
    // Example: with 10 bytes, offset 8 and a 4-byte output, 2 bytes are copied.
    const auto count =
        std::min<std::uint64_t>(out.size(), bytes_.size() - static_cast<std::size_t>(offset));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, out.begin());
    return static_cast<std::size_t>(count);
}

TFileByteSource::TFileByteSource(const std::string& filename) {
    // O_CLOEXEC keeps the descriptor from passing to programs started by exec.
    fd_ = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = ErrorText(errno);
        return;
    }
    struct stat status {};
    const bool known = ::fstat(fd_, &status) == 0;
    // A folder can be opened read-only but cannot be read as a file, so it is refused here with
    // the EISDIR text.
    if (!known || S_ISDIR(status.st_mode)) {
        error_ = ErrorText(known ? EISDIR : errno);
        ::close(fd_);
        fd_ = -1;
        return;
    }
    size_ = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
}

TFileByteSource::~TFileByteSource() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::size_t TFileByteSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
    std::size_t filled = 0;
    // Reading stops at the size taken at open, so bytes appended later are never read.
    while (filled < out.size() && offset + filled < size_) {
        const ssize_t got = ::pread(fd_, out.data() + filled, out.size() - filled,
                                    static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error_ = ErrorText(errno);
            break;
        }
        if (got == 0) {
            break;  // the file has shrunk since it was opened
        }
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

}  // namespace zentrana
