#include "kit/base/LeftoverFiles.hpp"

#include "kit/base/Log.hpp"
#include "kit/base/UniqueFd.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

namespace vel {

namespace {

// Names listed in one log line; the rest are counted.
constexpr std::size_t namesShown = 3;

std::string reason(int error) { return std::generic_category().message(error); }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What became of one matching name: removed, left alone for a reason worth
// saying, or neither (gone already, or in use, which is what a running
// writer's file is).
struct Verdict {
    bool removed = false;
    std::string leftAlone;
};

Verdict quietly() { return {}; }
Verdict because(std::string why) { return {false, std::move(why)}; }
// A name that went away meanwhile was someone else's to remove.
Verdict failed(int error) { return error == ENOENT ? quietly() : because(reason(error)); }

Verdict sweepOne(int dir, const char* name) {
    struct stat seen {};
    if (::fstatat(dir, name, &seen, AT_SYMLINK_NOFOLLOW) != 0) return failed(errno);
    if (!S_ISREG(seen.st_mode)) return because("not a regular file");
    if (seen.st_uid != ::geteuid()) return because("another user's");
    // Writable, because where flock is carried by record locks (NFS) an
    // exclusive lock needs a writable descriptor; O_NONBLOCK so that a name
    // that became a FIFO since the look never waits for a writer.
    UniqueFd file(::openat(dir, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) return failed(errno);
    int locked = 0;
    while ((locked = ::flock(file.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) return errno == EWOULDBLOCK ? quietly() : because(reason(errno));
    // Only the file locked here goes: the name may have moved to another
    // file since the look, or this one been removed by another host's sweep
    // (a writer that finds its new file gone makes another).
    struct stat held {};
    struct stat now {};
    if (::fstat(file.get(), &held) != 0) return because(reason(errno));
    if (!S_ISREG(held.st_mode) || held.st_nlink == 0) return quietly();
    if (::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(held, now)) return quietly();
    // Removed while the lock is held; it goes with the descriptor.
    if (::unlinkat(dir, name, 0) != 0) return failed(errno);
    return {true, {}};
}

}  // namespace

LeftoverSweep removeLeftovers(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view name)>& matches) {
    LeftoverSweep sweep;
    // The folder itself may be a link (a Downloads folder on another disk);
    // what is in it is never followed.
    const int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::unique_ptr<DIR, int (*)(DIR*)> listing(opened >= 0 ? ::fdopendir(opened) : nullptr, ::closedir);
    if (!listing) {
        const int error = errno;
        if (opened >= 0) ::close(opened);
        if (error != ENOENT) sweep.folderError = reason(error);
        return sweep;
    }
    const int dir = ::dirfd(listing.get());

    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (matches(entry->d_name)) names.emplace_back(entry->d_name);
        errno = 0;
    }
    if (errno != 0) sweep.folderError = reason(errno);

    for (const auto& name : names) {
        const auto verdict = sweepOne(dir, name.c_str());
        if (verdict.removed) ++sweep.removed;
        else if (!verdict.leftAlone.empty()) sweep.leftAlone.push_back(Log::escaped(name) + " (" + verdict.leftAlone + ")");
    }
    return sweep;
}

std::optional<std::string> LeftoverSweep::logLine(const std::filesystem::path& folder, std::string_view what) const {
    if (removed == 0 && leftAlone.empty() && !folderError) return std::nullopt;
    std::string line = std::string(what) + " in " + Log::escaped(folder.string()) + ": ";
    if (removed == 0 && leftAlone.empty()) return line + "couldn't look (" + *folderError + ").";
    line += std::to_string(removed) + " removed";
    if (!leftAlone.empty()) {
        line += "; " + std::to_string(leftAlone.size()) + " left alone: ";
        for (std::size_t i = 0; i < leftAlone.size() && i < namesShown; ++i) line += (i ? ", " : "") + leftAlone[i];
        if (leftAlone.size() > namesShown) line += " and " + std::to_string(leftAlone.size() - namesShown) + " more";
    }
    if (folderError) line += "; couldn't look further (" + *folderError + ")";
    return line + ".";
}

}  // namespace vel
