#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vel::testing {

// Something other than a small readable file, put where a stored file
// belongs, to see that a reader neither waits on it, reads it whole, nor
// writes over it. Root reads a mode-000 file; none of these.
enum class StandIn {
    folder,
    fifo,      // an open for reading would wait for a writer for ever
    socket,    // open() fails with ENXIO
    hugeFile,  // 300 MB, sparse: it costs no disk
    // A link to /proc/self/mem: a regular file whose every read fails,
    // which is what a mode-000 file is to anyone but root.
    failingFile,
};

inline constexpr std::uint64_t hugeFileSize = 300ull * 1024 * 1024;

const char* describe(StandIn what);

// What a reader says about it at `path`, as FileRead's problem tells it.
std::string problemAt(const std::filesystem::path& path, StandIn what);

// Creates it at `path`, whose folder exists.
void placeStandIn(const std::filesystem::path& path, StandIn what);

// What is at a path: its kind, inode and size, so that a test sees it left
// as it was (a replacement has another inode).
struct NodeAtPath {
    mode_t kind = 0;
    ino_t inode = 0;
    off_t size = 0;
    bool operator==(const NodeAtPath&) const = default;
};
std::optional<NodeAtPath> nodeAt(const std::filesystem::path& path);

}  // namespace vel::testing
