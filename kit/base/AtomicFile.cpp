/*
 * Fills a new file beside the target and renames it over the target, so the name passes from old
 * content to new in one step. A TemporaryFile holds the descriptor and the name meanwhile, and its
 * destructor cleans up when a step throws. The order matters: fill, fsync, close, rename, then
 * fsync the folder. The name tests use the same infix and suffix length as the writer, so they
 * change together with it.
 */
#include "kit/base/AtomicFile.hpp"

#include "kit/base/GccFalseAlarm.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace vel {

namespace {

std::string reason(int error) { return std::generic_category().message(error); }

constexpr std::string_view temporaryInfix = ".tmp-";
constexpr std::size_t temporaryUnique = 6;  // mkostemp's XXXXXX

[[noreturn]] void fail(FileError::Code code, const std::string& what, int error) {
    throw FileError(code, what + ": " + reason(error), error);
}

// write() may take fewer bytes than asked: if it takes 4 of 10, the next round asks for 6 from
// data + 4. On false, errno is still that of the failed write; size 0 succeeds without a call.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Owns the temporary file until it has been renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {
        // mkostemp replaces the X's inside path_ itself, so path() gives the real name from here
        // on.
        fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
        createError_ = fd_ < 0 ? errno : 0;
        exists_ = fd_ >= 0;
    }
    // After close() fd_ is -1, and after renamed() exists_ is false, so neither cleanup is done
    // twice.
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (exists_) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int createError() const { return createError_; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // False when the close reports a late write error.
    bool close() {
        // fd_ is cleared even if the close fails, because the number may already belong to another
        // file. exists_ stays set, so the destructor still unlinks.
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }
    void renamed() { exists_ = false; }

private:
    std::string path_;
    int fd_ = -1;
    int createError_ = 0;
    bool exists_ = false;
};

}  // namespace

void replaceFileAtomically(const std::filesystem::path& target, ByteSpan bytes, mode_t mode,
                           const AtomicWriteHook& hook) {
    // Calling an empty std::function would throw. A hook that throws before the rename unwinds
    // through `temp`, which removes the file.
    const auto step = [&](AtomicWriteStep s) {
        if (hook) hook(s);
    };
    // A bare "notes.txt" has an empty parent, which could not be opened for the fsync below.
    // Staying in the target's folder also matters because rename does not work across file
    // systems.
    const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();

    // Dot-prefixed so that nobody takes it for a finished file; mkostemp
    // creates it exclusively, owner-only from the first moment.
    // GCC 12 takes "text" + std::string for an overlapping copy (GCC bug 105651).
    VEL_GCC_FALSE_ALARM_BEGIN("-Wrestrict")
    TemporaryFile temp((folder / ("." + target.filename().string() + std::string(temporaryInfix) +
                                  std::string(temporaryUnique, 'X')))
                           .string());
    VEL_GCC_FALSE_ALARM_END
    if (temp.createError() != 0)
        fail(FileError::Code::createFile, "Couldn't create a temporary file in " + folder.string(), temp.createError());
    // Unlike a mode given at creation, fchmod's is not cut by the umask.
    if (::fchmod(temp.fd(), mode) != 0) fail(FileError::Code::createFile, "Couldn't set the mode of " + temp.path(), errno);
    step(AtomicWriteStep::created);

    // Split so that the hook can see a partly filled file: 5 bytes go as 2 and 3, and an empty
    // span writes nothing.
    const std::size_t half = bytes.size() / 2;
    if (!writeAll(temp.fd(), bytes.data(), half)) fail(FileError::Code::write, "Couldn't write " + temp.path(), errno);
    step(AtomicWriteStep::halfWritten);
    if (!writeAll(temp.fd(), bytes.data() + half, bytes.size() - half))
        fail(FileError::Code::write, "Couldn't write " + temp.path(), errno);
    step(AtomicWriteStep::written);

    // Must come before the rename, or a crash could leave the target's name on a file whose data
    // never reached the disk.
    if (::fsync(temp.fd()) != 0) fail(FileError::Code::sync, "Couldn't flush " + temp.path(), errno);
    if (!temp.close()) fail(FileError::Code::write, "Couldn't write " + temp.path(), errno);
    step(AtomicWriteStep::synced);

    if (::rename(temp.path().c_str(), target.c_str()) != 0)
        fail(FileError::Code::rename, "Couldn't replace " + target.string(), errno);
    // From here on a failure still throws, but the target already holds the new bytes.
    temp.renamed();
    step(AtomicWriteStep::renamed);

    // Without this the rename itself may not survive a power cut.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) fail(FileError::Code::sync, "Couldn't open " + folder.string(), errno);
    const bool synced = ::fsync(dir) == 0;
    // Saved before close() can overwrite it; it has meaning only when the fsync failed.
    const int error = errno;
    ::close(dir);
    if (!synced) fail(FileError::Code::sync, "Couldn't flush " + folder.string(), error);
}

bool isAtomicTemporaryName(std::string_view name) {
    // The 2 stands for the dot and at least one character of the target's name, so the shortest
    // match has 13 characters, such as ".a.tmp-AbC123". This check also keeps the substr offsets
    // below from wrapping.
    if (name.size() < 2 + temporaryInfix.size() + temporaryUnique || name.front() != '.') return false;
    const auto tail = name.substr(name.size() - temporaryUnique);
    return name.substr(name.size() - temporaryUnique - temporaryInfix.size(), temporaryInfix.size()) ==
               temporaryInfix &&
           std::all_of(tail.begin(), tail.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           });
}

bool isAtomicTemporaryNameOf(std::string_view name, std::string_view target) {
    // The exact length ties the name to one target: ".a.b.tmp-AbC123" starts with ".a" but has 15
    // characters where target "a" needs 13.
    return isAtomicTemporaryName(name) && name.size() == 1 + target.size() + temporaryInfix.size() + temporaryUnique &&
           name.substr(1, target.size()) == target;
}

void createPrivateFolder(const std::filesystem::path& folder) {
    if (folder.empty()) throw FileError(FileError::Code::noFolder, "No folder was given");
    std::filesystem::path prefix;
    // "/a/b" is tried as "/", "/a" and "/a/b", so each parent exists before its child.
    for (const auto& part : folder) {
        prefix /= part;
        if (::mkdir(prefix.c_str(), 0700) == 0) {
            // mkdir's mode passes through the umask; the folder must be 0700 exactly.
            if (::chmod(prefix.c_str(), 0700) != 0)
                fail(FileError::Code::createFolder, "Couldn't set the mode of " + prefix.string(), errno);
            continue;
        }
        const int error = errno;
        struct stat info {};
        // mkdir comes first and EEXIST is sorted out afterwards, so a folder that another process
        // makes at the same moment is accepted. stat follows links, so a link to a folder counts
        // as one.
        if (error == EEXIST && ::stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
        fail(FileError::Code::createFolder, "Couldn't create the folder " + prefix.string(),
             error == EEXIST ? ENOTDIR : error);
    }
}

}  // namespace vel
