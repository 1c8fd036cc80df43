#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/base/Error.hpp"

#include <filesystem>
#include <optional>
#include <sys/types.h>

namespace vel {

class FileError : public Error {
public:
    FileError(const std::string& what, int errorNumber);
    int errorNumber;
};

// Replaces `path` so that a reader, or a crash, sees the old or the new whole
// file, never a torn one: a temporary file is created exclusively beside it
// with `mode` from the start, written, flushed to disk and renamed over the
// target, then the folder is flushed. Throws FileError.
void writeFileAtomically(const std::filesystem::path& path, ByteSpan bytes, mode_t mode);

// The whole file, or none when it is missing or unreadable.
std::optional<Bytes> readWholeFile(const std::filesystem::path& path);

// Creates the folder and its missing parents; a folder this creates gets
// `mode`. Throws FileError.
void createFolder(const std::filesystem::path& path, mode_t mode);

}  // namespace vel
