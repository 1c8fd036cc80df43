#include "kit/base/FileRead.hpp"

#include "kit/base/UniqueFd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace vel {

namespace {

FileRead failed(FileRead::Outcome outcome, std::string problem) {
    FileRead result;
    result.outcome = outcome;
    result.problem = std::move(problem);
    return result;
}

FileRead unreadable(const std::filesystem::path& path, int error) {
    if (error == ENOENT) return {};
    return failed(FileRead::Outcome::unreadable,
                  "Couldn't read " + path.string() + ": " + std::generic_category().message(error));
}

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "folder";
    if (S_ISFIFO(mode)) return "FIFO";
    if (S_ISSOCK(mode)) return "socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "device";
    if (S_ISLNK(mode)) return "symbolic link";
    return "special file";
}

// Sizes in the unit a person reads at a glance; exact below a KiB.
std::string sizeText(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    if (bytes < 1024 * 1024) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes / (1024 * 1024)) + " MiB";
}

// Kind and size of what `info` describes; none when it may be read.
std::optional<FileRead> refusal(const std::filesystem::path& path, const struct stat& info, std::size_t maxSize) {
    if (!S_ISREG(info.st_mode))
        return failed(FileRead::Outcome::notRegular, path.string() + " is a " + kindOf(info.st_mode) + ", not a regular file");
    if (static_cast<std::uint64_t>(info.st_size) > maxSize)
        return failed(FileRead::Outcome::tooLarge,
                      path.string() + " is " + sizeText(static_cast<std::uint64_t>(info.st_size)) +
                          ", more than the " + sizeText(maxSize) + " it may hold");
    return std::nullopt;
}

}  // namespace

std::optional<Bytes> FileRead::contents() const {
    if (outcome != Outcome::read) return std::nullopt;
    return bytes;
}

FileRead readWholeFile(const std::filesystem::path& path, std::size_t maxSize, FileLinks links) {
    // The path is looked at before it is opened, so that nothing but a
    // regular file is ever opened; the opened file is checked again below,
    // as the name may have changed hands in between.
    struct stat info {};
    const int looked = links == FileLinks::follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (looked != 0) {
        const int error = errno;
        // A link to nothing is still something the user put there: writing
        // in its place would take the link away.
        if (error == ENOENT && links == FileLinks::follow && ::lstat(path.c_str(), &info) == 0)
            return failed(FileRead::Outcome::unreadable, path.string() + " is a symbolic link to nothing");
        return unreadable(path, error);
    }
    if (auto refused = refusal(path, info, maxSize)) return std::move(*refused);

    // O_NONBLOCK: should a FIFO have taken the name meanwhile, its open
    // still returns at once (reads of a regular file ignore the flag).
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (links == FileLinks::refuse ? O_NOFOLLOW : 0);
    UniqueFd fd(::open(path.c_str(), flags));
    if (!fd) {
        const int error = errno;
        if (error == ELOOP && links == FileLinks::refuse)
            return failed(FileRead::Outcome::notRegular, path.string() + " is a symbolic link, not a regular file");
        return unreadable(path, error);
    }
    if (::fstat(fd.get(), &info) != 0) return unreadable(path, errno);
    if (auto refused = refusal(path, info, maxSize)) return std::move(*refused);

    FileRead result;
    result.outcome = FileRead::Outcome::read;
    result.modified = Date{std::chrono::seconds(info.st_mtim.tv_sec)};
    // One byte past the limit tells a file that grew since the stat; files
    // that report no size (those in /proc) grow the buffer as they are read.
    const std::size_t limit = maxSize == SIZE_MAX ? maxSize : maxSize + 1;
    auto& bytes = result.bytes;
    bytes.resize(std::min<std::size_t>(limit, std::max<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, 4096)));
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() >= limit) break;
            bytes.resize(std::min(limit, bytes.size() * 2));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return unreadable(path, errno);
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > maxSize)
        return failed(FileRead::Outcome::tooLarge,
                      path.string() + " grew past the " + sizeText(maxSize) + " it may hold while it was read");
    bytes.resize(filled);
    return result;
}

}  // namespace vel
