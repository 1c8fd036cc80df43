/*
 * Reads the process's environment variables into a value, and answers from that value where
 * desktop entries lie and where a program is. The home folder is filled in first because the data
 * and configuration defaults are built on it. Once made, a value depends only on its own fields
 * and the file system, so later changes to the variables do not reach it.
 */
#include "platform/apps/DesktopEnvironment.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace vel {

namespace {

// An unset variable and an empty one come out the same, so callers test only for empty text.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Empty pieces are dropped: "a::b" yields "a" from 0 to 1, nothing at 2, then "b" from 3 to 4.
// After the last piece, start becomes the size plus one, which ends the loop.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Relative entries in the XDG lists are invalid and are ignored.
std::vector<std::filesystem::path> absoluteFolders(const std::string& list) {
    std::vector<std::filesystem::path> folders;
    for (auto& part : split(list, ':')) {
        if (!part.empty() && part.front() == '/') folders.emplace_back(part);
    }
    return folders;
}

std::filesystem::path homeFolder() {
    if (auto home = variable("HOME"); !home.empty()) return home;
    // The folder is copied into the returned path, since a later getpwuid call may overwrite the
    // storage that entry points to.
    if (const auto* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

}  // namespace

DesktopEnvironment DesktopEnvironment::current() {
    DesktopEnvironment environment;
    environment.home = homeFolder();
    const auto dataHome = variable("XDG_DATA_HOME");
    // A relative value counts as unset, as it does for the folder lists.
    environment.dataHome = !dataHome.empty() && dataHome.front() == '/' ? std::filesystem::path(dataHome)
                                                                       : environment.home / ".local/share";
    environment.dataDirs = absoluteFolders(variable("XDG_DATA_DIRS"));
    if (environment.dataDirs.empty()) environment.dataDirs = {"/usr/local/share", "/usr/share"};
    const auto configHome = variable("XDG_CONFIG_HOME");
    environment.configHome = !configHome.empty() && configHome.front() == '/' ? std::filesystem::path(configHome)
                                                                             : environment.home / ".config";
    environment.currentDesktops = split(variable("XDG_CURRENT_DESKTOP"), ':');
    // The first variable that is not empty wins; when all three are empty, the locale stays empty
    // text.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        environment.messagesLocale = variable(name);
        if (!environment.messagesLocale.empty()) break;
    }
    for (auto& part : split(variable("PATH"), ':')) environment.path.emplace_back(part);
    return environment;
}

std::vector<std::filesystem::path> DesktopEnvironment::applicationFolders() const {
    // The user's own folder leads, so its entries take precedence over system ones with the same
    // id in scanApplications.
    std::vector<std::filesystem::path> folders{dataHome / "applications"};
    for (const auto& folder : dataDirs) folders.push_back(folder / "applications");
    return folders;
}

std::optional<std::filesystem::path> DesktopEnvironment::findProgram(const std::string& program) const {
    if (program.empty()) return std::nullopt;
    const auto runnable = [](const std::filesystem::path& candidate) {
        std::error_code error;
        // Directories usually carry the execute bit too, so access alone would accept them.
        return std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0;
    };
    if (program.find('/') != std::string::npos) {
        // Only absolute paths: a relative one would depend on where the host runs.
        if (program.front() != '/' || !runnable(program)) return std::nullopt;
        return std::filesystem::path(program);
    }
    for (const auto& folder : path) {
        auto candidate = folder / program;
        // Relative PATH folders are passed over, as their meaning would change with the working
        // directory.
        if (folder.is_absolute() && runnable(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace vel
