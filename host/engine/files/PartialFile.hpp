#pragma once

#include "host/engine/files/AsyncFlush.hpp"
#include "host/engine/files/DownloadName.hpp"
#include "kit/base/Bytes.hpp"
#include "kit/base/Error.hpp"
#include "kit/base/LeftoverFiles.hpp"
#include "kit/base/UniqueFd.hpp"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace vel {

// A file operation in the download folder failed; `code` is the errno.
class FileWriteError : public Error {
public:
    FileWriteError(const std::string& what, int code);
    const int code;
};

// A file being received: a hidden file of its own in the download folder,
// readable by this user only, that becomes the saved file only once it is
// whole, and is removed in every other case. Nothing already in the folder
// is ever opened, followed or replaced. While it is open it holds an
// advisory lock (flock), which tells another host sharing the folder that
// it is being written. Owned by one transfer on the files queue; not
// thread-safe.
class PartialFile {
public:
    // Makes the folder when it is missing, then a new hidden file in it.
    // Throws FileWriteError.
    static PartialFile create(const std::filesystem::path& folder);

    PartialFile(PartialFile&&) noexcept = default;
    PartialFile& operator=(PartialFile&&) = delete;
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    // Removes the hidden file unless it was saved.
    ~PartialFile();

    // Writes all of `bytes` at the end. Throws FileWriteError (a full disk,
    // a file size limit, a failed flush of what came before).
    void append(ByteSpan bytes);
    // Flushes the bytes to the disk, gives the file the user's usual mode
    // and moves it to the first free name of `name` ("photo.jpg", "photo
    // 2.jpg", …). Returns the name taken. Throws FileWriteError; the hidden
    // file is then still removed by the destructor.
    std::string save(const DownloadName& name);

    // Bytes the folder's file system still has for this user.
    std::uint64_t freeSpace() const;

    // Removes the hidden files in `folder` that no open PartialFile holds:
    // what a host that was killed or lost its power left behind. Blocking
    // (one readdir); never throws.
    static LeftoverSweep removeAbandoned(const std::filesystem::path& folder);

private:
    PartialFile(UniqueFd folder, UniqueFd file, std::string hiddenName)
        : folder_(std::move(folder)), file_(std::move(file)), hiddenName_(std::move(hiddenName)) {}
    // Moves the hidden file to `target`; false when that name is taken.
    bool moveTo(const std::string& target);

    UniqueFd folder_;
    UniqueFd file_;
    AsyncFlush flush_;
    std::string hiddenName_;
    bool saved_ = false;
    std::uint64_t written_ = 0;
    std::uint64_t startedWriteback_ = 0;
    // What the last flush started covers.
    std::uint64_t flushed_ = 0;
};

// This process's file-creation mask, read without changing it (umask(2)
// would, for a moment, for every thread).
mode_t processUmask();

}  // namespace vel
