#pragma once

#include <filesystem>
#include <optional>

namespace vel {

// An advisory whole-file lock (flock) that other processes, and other open
// descriptions in this one, honour. Held until the object is dropped.
class FileLock {
public:
    // Creates the lock file (0600) when missing and waits for the lock.
    // Throws FileError.
    static FileLock exclusive(const std::filesystem::path& path);
    // The same without waiting: none while another holds the lock.
    // Throws FileError.
    static std::optional<FileLock> tryExclusive(const std::filesystem::path& path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace vel
