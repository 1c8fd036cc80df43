#include "kit/base/FileLock.hpp"

#include "kit/base/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace vel {

FileLock FileLock::exclusive(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        throw FileError(FileError::Code::lock,
                        "Couldn't open the lock file " + path.string() + ": " + std::generic_category().message(error),
                        error);
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        throw FileError(FileError::Code::lock,
                        "Couldn't lock " + path.string() + ": " + std::generic_category().message(error), error);
    }
    return FileLock(fd);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock::~FileLock() {
    // Closing the last descriptor of the open file releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace vel
