#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/base/Error.hpp"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vel {

// Why a file or folder operation failed; `systemError` is the errno seen.
class FileError : public Error {
public:
    enum class Code { createFolder, createFile, write, sync, rename, lock, noFolder };
    FileError(Code code, const std::string& description, int systemError = 0)
        : Error(description), code(code), systemError(systemError) {}
    Code code;
    int systemError;
};

// The points on the way to replacing a file. Tests stop or kill a writer at
// each of them to show that a reader only ever finds the old or the new file.
enum class AtomicWriteStep { created, halfWritten, written, synced, renamed };
using AtomicWriteHook = std::function<void(AtomicWriteStep)>;

// Replaces `target` with `bytes` so that a reader, or the file system after
// a crash, holds either the old or the new whole file: a temporary file is
// created exclusively next to the target with `mode` from the start, filled,
// flushed to disk, renamed over the target, and the folder is flushed too.
// Throws FileError; on failure before the rename the target is untouched and
// the temporary file is gone.
void replaceFileAtomically(const std::filesystem::path& target, ByteSpan bytes, mode_t mode,
                           const AtomicWriteHook& hook = {});

// Whether `name` is one replaceFileAtomically gives the file it fills before
// the rename: a dot, the target's name, ".tmp-" and six letters or digits.
// One found where no write is under way is what a stopped writer left.
bool isAtomicTemporaryName(std::string_view name);
// The same, for the temporary files of a target named `target` alone.
bool isAtomicTemporaryNameOf(std::string_view name, std::string_view target);

// Creates `folder` and any missing parents; every folder created here gets
// mode 0700 whatever the umask. Folders that exist are left as they are.
void createPrivateFolder(const std::filesystem::path& folder);

}  // namespace vel
