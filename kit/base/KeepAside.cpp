#include "kit/base/KeepAside.hpp"

#include "kit/base/AtomicFile.hpp"
#include "kit/base/RenameNoReplace.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace vel {

std::string damagedName(std::string_view stem, Date when, int attempt) {
    // The UTC time without the characters that file names dislike.
    std::string time = formatDate(when);
    std::erase_if(time, [](char c) { return c == '-' || c == ':'; });
    std::string name = std::string(stem) + ".damaged-" + time;
    if (attempt > 1) name += "-" + std::to_string(attempt);
    return name;
}

namespace {

// A link moved aside keeps its target's mode.
void ownerOnly(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::chmod(path.c_str(), 0600);
}

}  // namespace

bool moveAsideUnlessTaken(const std::filesystem::path& from, const std::filesystem::path& to) {
    const int error = renameNoReplace(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
    if (error == 0) {
        ownerOnly(to);
        return true;
    }
    if (error == EEXIST) return false;
    throw FileError(FileError::Code::rename,
                    "Couldn't move " + from.string() + " to " + to.filename().string() + ": " +
                        std::generic_category().message(error),
                    error);
}

std::filesystem::path keepFileAside(const std::filesystem::path& file, std::string_view stem) {
    const auto now = currentDate();
    for (int attempt = 1; attempt <= mostAsideAttempts; ++attempt) {
        auto aside = file;
        aside.replace_filename(damagedName(stem, now, attempt) + ".json");
        if (moveAsideUnlessTaken(file, aside)) return aside;
    }
    throw FileError(FileError::Code::rename,
                    "Couldn't move " + file.string() + " aside: every name for it this second is taken", EEXIST);
}

}  // namespace vel
