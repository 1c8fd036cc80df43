#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/base/DateText.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace vel {

// What reading a stored file found. Only `missing` means there is nothing:
// a file that is there but cannot be had (no permission, a folder or a FIFO
// in its place, an I/O error) is not the same as no file, and whoever would
// write in its place must leave it alone.
struct FileRead {
    enum class Outcome {
        read,        // `bytes` hold the whole file
        missing,     // no such file
        unreadable,  // there, but opening or reading it failed (a link to nothing too)
        notRegular,  // a folder, FIFO, socket, device (or, when links are not followed, a link)
        tooLarge,    // a regular file over the size allowed, left unread
    };
    Outcome outcome = Outcome::missing;
    Bytes bytes;
    // The file's last change, when read.
    Date modified{};
    // For every outcome but read and missing: what was found, naming the file.
    std::string problem;

    bool found() const { return outcome == Outcome::read; }
    // The bytes when read, else none.
    std::optional<Bytes> contents() const;
};

enum class FileLinks { follow, refuse };

// Reads `path` whole when it is a regular file of at most `maxSize` bytes.
// The kind and the size are checked on the opened file before any byte is
// read, and the open never waits (a FIFO in the file's place answers
// notRegular at once); a file that grows past `maxSize` while being read
// answers tooLarge too. With FileLinks::refuse a symbolic link in the last
// component is notRegular. Blocking file I/O on the caller's thread; never
// throws.
FileRead readWholeFile(const std::filesystem::path& path, std::size_t maxSize,
                       FileLinks links = FileLinks::follow);

}  // namespace vel
