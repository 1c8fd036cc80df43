#include "kit/base/AtomicFile.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vel {

FileError::FileError(const std::string& what, int errorNumber)
    : Error(what + ": " + std::strerror(errorNumber)), errorNumber(errorNumber) {}

namespace {

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

void writeAll(int fd, ByteSpan bytes, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError("Couldn't write " + path.string(), errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, ByteSpan bytes, mode_t mode) {
    const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::filesystem::path temporary;
    Descriptor file;
    for (int attempt = 0; attempt < 16 && file.fd < 0; ++attempt) {
        temporary = folder / ("." + path.filename().string() + "." + hexString(randomBytes(6)) + ".tmp");
        file.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (file.fd < 0 && errno != EEXIST) throw FileError("Couldn't create a file in " + folder.string(), errno);
    }
    if (file.fd < 0) throw FileError("Couldn't create a file in " + folder.string(), EEXIST);
    try {
        // The umask may have narrowed the mode; never widen it past `mode`.
        if (::fchmod(file.fd, mode) != 0) throw FileError("Couldn't set the mode of " + temporary.string(), errno);
        writeAll(file.fd, bytes, temporary);
        if (::fsync(file.fd) != 0) throw FileError("Couldn't flush " + temporary.string(), errno);
        if (::rename(temporary.c_str(), path.c_str()) != 0) throw FileError("Couldn't replace " + path.string(), errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    Descriptor directory;
    directory.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory.fd >= 0) ::fsync(directory.fd);
}

std::optional<Bytes> readWholeFile(const std::filesystem::path& path) {
    Descriptor file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) return std::nullopt;
    Bytes out;
    std::uint8_t buffer[65536];
    for (;;) {
        const auto n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

void createFolder(const std::filesystem::path& path, mode_t mode) {
    std::filesystem::path partial;
    for (const auto& part : path) {
        partial /= part;
        if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST)
            throw FileError("Couldn't create the folder " + partial.string(), errno);
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw FileError("Couldn't open the folder " + path.string(), errno);
    if (!S_ISDIR(info.st_mode)) throw FileError("Couldn't use the folder " + path.string(), ENOTDIR);
}

}  // namespace vel
