/*
 * Ties a flock lock to the life of a FileLock through the descriptor it owns. Both factories open
 * the file, pass the descriptor to lock(), and wrap it only once the lock is held; on failure
 * lock() has already closed it.
 */
#include "kit/base/FileLock.hpp"

#include "kit/base/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace vel {

namespace {

int openLockFile(const std::filesystem::path& path) {
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_CLOEXEC keeps an exec'd program
    // from inheriting the descriptor and with it the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        throw FileError(FileError::Code::lock,
                        "Couldn't open the lock file " + path.string() + ": " + std::generic_category().message(error),
                        error);
    }
    return fd;
}

// flock with `operation`, through interruptions; false when a non-blocking
// lock is held elsewhere.
bool lock(int fd, int operation, const std::filesystem::path& path) {
    while (::flock(fd, operation) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return false;
        throw FileError(FileError::Code::lock,
                        "Couldn't lock " + path.string() + ": " + std::generic_category().message(error), error);
    }
    return true;
}

}  // namespace

FileLock FileLock::exclusive(const std::filesystem::path& path) {
    const int fd = openLockFile(path);
    // Without LOCK_NB flock waits instead of reporting EWOULDBLOCK, so the result is not needed.
    lock(fd, LOCK_EX, path);
    return FileLock(fd);
}

std::optional<FileLock> FileLock::tryExclusive(const std::filesystem::path& path) {
    const int fd = openLockFile(path);
    if (!lock(fd, LOCK_EX | LOCK_NB, path)) return std::nullopt;
    return FileLock(fd);
}

// The source is left with -1, so its destructor does not close the descriptor now owned here.
FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock::~FileLock() {
    // Closing the last descriptor of the open file releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace vel
