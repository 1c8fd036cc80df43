#include "host/engine/files/PartialFile.hpp"

#include "kit/base/RenameNoReplace.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace vel {

namespace {

// Enough numbered names for any folder a person keeps; past this the save
// fails rather than searching forever.
constexpr int maxNumber = 100'000;
// How much is written before the disk is asked to start on it, and how much
// before what it has taken is flushed to stable storage.
constexpr std::uint64_t writebackStep = 8 << 20;
constexpr std::uint64_t flushStep = 32 << 20;

// The hidden name: ".velmora-", 16 lowercase hex digits, ".part".
constexpr std::string_view hiddenPrefix = ".velmora-";
constexpr std::string_view hiddenSuffix = ".part";
constexpr std::size_t hiddenRandomBytes = 8;

bool isHiddenName(std::string_view name) {
    if (name.size() != hiddenPrefix.size() + 2 * hiddenRandomBytes + hiddenSuffix.size()) return false;
    if (!name.starts_with(hiddenPrefix) || !name.ends_with(hiddenSuffix)) return false;
    const auto digits = name.substr(hiddenPrefix.size(), 2 * hiddenRandomBytes);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string randomHex(std::size_t bytes) {
    std::uint8_t raw[16] = {};
    if (bytes > sizeof raw) bytes = sizeof raw;
    if (::getrandom(raw, bytes, 0) != static_cast<ssize_t>(bytes)) throw FileWriteError("no random bytes", errno);
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) {
        out += digits[raw[i] >> 4];
        out += digits[raw[i] & 15];
    }
    return out;
}

}  // namespace

FileWriteError::FileWriteError(const std::string& what, int code)
    : Error(what + ": " + std::strerror(code)), code(code) {}

mode_t processUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
    }
    return 022;
}

PartialFile PartialFile::create(const std::filesystem::path& folder) {
    // A missing folder is made here; when that fails, opening it says why.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) throw FileWriteError("cannot open the folder", errno);
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string hidden = std::string(hiddenPrefix) + randomHex(hiddenRandomBytes) + std::string(hiddenSuffix);
        UniqueFd file(::openat(dir.get(), hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file) {
            if (errno != EEXIST) throw FileWriteError("cannot create a file", errno);
            continue;
        }
        // The lock tells a host that starts beside this one that the file is
        // being written. It is taken once the name exists, so another host's
        // sweep may come between and take the file; a sweep removes only
        // what it holds the lock on, so a file that still has its name once
        // locked here is this one's for good, and one that lost it is given
        // up for a new name. (A nameless file linked in once locked would
        // need O_TMPFILE, which not every file system has; a sweep that
        // spared young files would still take a slow transfer's.) Where the
        // file system has no locks, no sweep can take one either, and the
        // file is written without.
        while (::flock(file.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat info {};
        if (::fstat(file.get(), &info) == 0 && info.st_nlink == 0) continue;
        return PartialFile(std::move(dir), std::move(file), std::move(hidden));
    }
    throw FileWriteError("cannot create a file", EEXIST);
}

LeftoverSweep PartialFile::removeAbandoned(const std::filesystem::path& folder) {
    return removeLeftovers(folder, isHiddenName);
}

PartialFile::~PartialFile() {
    if (!folder_ || saved_) return;
    // Removed while still locked, so no sweep counts it as left behind.
    ::unlinkat(folder_.get(), hiddenName_.c_str(), 0);
    file_.reset();
}

void PartialFile::append(ByteSpan bytes) {
    const auto* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const auto written = ::write(file_.get(), data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            throw FileWriteError("cannot write", errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
        written_ += static_cast<std::uint64_t>(written);
    }
    // The disk starts on what is written while the rest arrives, so the
    // flush at the end waits for little. Failures show in a flush.
    if (written_ - startedWriteback_ >= writebackStep) {
        ::sync_file_range(file_.get(), static_cast<off64_t>(startedWriteback_),
                          static_cast<off64_t>(written_ - startedWriteback_), SYNC_FILE_RANGE_WRITE);
        startedWriteback_ = written_;
    }
    // A flush costs in proportion to what the disk holds unflushed (a
    // virtual disk's cache, the journal): flushing as the file grows, while
    // the phone is still sending, leaves the flush that saves it a short
    // wait instead of one that grows with the file. It runs beside the
    // writes that follow: waited for in place, it held them up, in steps,
    // about as long as one flush of the whole file takes. A failure is
    // reported to one flush only, so it ends the transfer here.
    if (const auto finished = flush_.poll(); finished && *finished != 0)
        throw FileWriteError("cannot flush", *finished);
    if (!flush_.running() && written_ - flushed_ >= flushStep) {
        if (!flush_.start(file_.get()) && ::fdatasync(file_.get()) != 0) throw FileWriteError("cannot flush", errno);
        flushed_ = written_;
    }
}

std::string PartialFile::save(const DownloadName& name) {
    // A failure the running flush finds is not reported to this one.
    if (const int error = flush_.wait(); error != 0) throw FileWriteError("cannot flush", error);
    if (::fsync(file_.get()) != 0) throw FileWriteError("cannot flush", errno);
    if (::fchmod(file_.get(), 0666 & ~processUmask()) != 0) throw FileWriteError("cannot set the mode", errno);
    // The close reports a late write failure before the file takes its
    // name; a second descriptor of the same open file keeps the lock
    // meanwhile, so a sweep never takes a whole file on its way to its name.
    UniqueFd lock(::fcntl(file_.get(), F_DUPFD_CLOEXEC, 0));
    if (!lock) throw FileWriteError("cannot keep the lock", errno);
    if (::close(file_.release()) != 0) throw FileWriteError("cannot close", errno);
    for (int number = 1; number <= maxNumber; ++number) {
        auto target = name.numbered(number);
        if (moveTo(target)) {
            saved_ = true;
            // The new name is durable once the folder is.
            ::fsync(folder_.get());
            return target;
        }
    }
    throw FileWriteError("no free name", EEXIST);
}

bool PartialFile::moveTo(const std::string& target) {
    const int error = renameNoReplace(folder_.get(), hiddenName_.c_str(), folder_.get(), target.c_str());
    if (error == EEXIST) return false;
    if (error != 0) throw FileWriteError("cannot rename", error);
    return true;
}

std::uint64_t PartialFile::freeSpace() const {
    struct statvfs info {};
    if (::fstatvfs(folder_.get(), &info) != 0) return UINT64_MAX;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace vel
