/*
 * Puts awkward file system nodes at a path, words the complaint a reader should make about them,
 * and takes a snapshot of a node for comparison. A test calls placeStandIn(), runs the reader,
 * then compares its message with problemAt() and the results of nodeAt() from before and after.
 */
#include "tests/support/StandIns.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace vel::testing {

const char* describe(StandIn what) {
    switch (what) {
        case StandIn::folder: return "a folder";
        case StandIn::fifo: return "a FIFO";
        case StandIn::socket: return "a socket";
        case StandIn::hugeFile: return "a 300 MB file";
        case StandIn::failingFile: return "a file that fails every read";
    }
    // Reached only by a value outside the enumerators; with no default above, compilers can warn
    // when a new one is not handled.
    return "?";
}

// A FIFO at /tmp/a gives "/tmp/a is a FIFO, not a regular file"; the two kinds that pass for
// regular files have wordings of their own.
std::string problemAt(const std::filesystem::path& path, StandIn what) {
    switch (what) {
        case StandIn::hugeFile: return path.string() + " is 300 MiB";
        case StandIn::failingFile: return "Couldn't read " + path.string() + ": Input/output error";
        default: return path.string() + " is " + describe(what) + ", not a regular file";
    }
}

// Each kind is made by a call that fails when something is already at `path`, so an existing node
// is not replaced.
void placeStandIn(const std::filesystem::path& path, StandIn what) {
    // Throws with the text for errno, as in "mkdir /tmp/a: File exists", so nothing after a failed
    // step runs.
    const auto fail = [&](const char* step) {
        throw std::runtime_error(std::string(step) + " " + path.string() + ": " + std::strerror(errno));
    };
    switch (what) {
        case StandIn::folder:
            if (::mkdir(path.c_str(), 0700) != 0) fail("mkdir");
            return;
        case StandIn::fifo:
            if (::mkfifo(path.c_str(), 0600) != 0) fail("mkfifo");
            return;
        case StandIn::socket: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The strcpy below relies on this check; >= keeps a byte for the terminating zero.
            // With the 108 bytes of Linux, a path of 107 characters is the longest that passes.
            if (path.string().size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
            std::strcpy(address.sun_path, path.c_str());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) fail("socket");
            // The socket file stays after its descriptor is closed.
            const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            ::close(fd);
            if (bound != 0) fail("bind");
            return;
        }
        case StandIn::hugeFile: {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) fail("open");
            // Growing the empty file to 314572800 bytes writes no data and leaves one large hole.
            const int sized = ::ftruncate(fd, static_cast<off_t>(hugeFileSize));
            ::close(fd);
            if (sized != 0) fail("ftruncate");
            return;
        }
        case StandIn::failingFile:
            // The link resolves to the memory of whichever process opens it. A read at offset 0
            // hits an unmapped address and fails with EIO, the "Input/output error" in
            // problemAt().
            if (::symlink("/proc/self/mem", path.c_str()) != 0) fail("symlink");
            return;
    }
}

// lstat does not follow links, so a failingFile shows up as a link whose size is the 14 characters
// of its target. Any lstat failure gives none, not just a missing node.
std::optional<NodeAtPath> nodeAt(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    // The mask drops the permission bits, so a chmod goes unnoticed. A folder's own size depends
    // on the file system and its entries, hence 0.
    return NodeAtPath{static_cast<mode_t>(info.st_mode & S_IFMT), info.st_ino, S_ISDIR(info.st_mode) ? 0 : info.st_size};
}

}  // namespace vel::testing
