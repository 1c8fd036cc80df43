/*
 * Moves damaged files to a free name beside the original without replacing what is there.
 * moveToDamagedName makes up the names and leaves the move to its callback; keepFileAside passes
 * it moveAsideUnlessTaken, whose false means "try the next name" and whose exception ends the
 * search.
 */
#include "kit/base/KeepAside.hpp"

#include "kit/base/AtomicFile.hpp"
#include "kit/base/RenameNoReplace.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace vel {

std::string moveToDamagedName(std::string_view stem, std::string_view what,
                              const std::function<bool(const std::string&)>& moveTo) {
    constexpr int mostAttempts = 100;
    // The UTC time without the characters that file names dislike.
    std::string time = formatDate(currentDate());
    std::erase_if(time, [](char c) { return c == '-' || c == ':'; });
    // The time is read once, so all attempts share this base and differ only in their number, from
    // none to "-100".
    const std::string first = std::string(stem) + ".damaged-" + time;
    for (int attempt = 1; attempt <= mostAttempts; ++attempt) {
        const auto name = attempt == 1 ? first : first + "-" + std::to_string(attempt);
        if (moveTo(name)) return name;
    }
    throw FileError(FileError::Code::rename,
                    "Couldn't move " + std::string(what) + " aside: every name for it this second is taken", EEXIST);
}

namespace {

// A link moved aside keeps its target's mode.
void ownerOnly(const std::filesystem::path& path) {
    // lstat looks at the link itself, while chmod would follow it and change the target. A failure
    // here is ignored, as the move has already happened.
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
    auto aside = file;
    moveToDamagedName(stem, file.string(), [&](const std::string& name) {
        // Only the last path component changes, so the file stays in its folder. Each attempt
        // overwrites the name before it, which leaves `aside` at the name that worked.
        aside.replace_filename(name + ".json");
        return moveAsideUnlessTaken(file, aside);
    });
    return aside;
}

}  // namespace vel
