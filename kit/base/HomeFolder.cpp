#include "kit/base/HomeFolder.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vel {

namespace {

std::optional<std::filesystem::path> absoluteEnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    // Relative values are invalid for XDG variables, and a relative HOME
    // would name a different folder in each working folder: both are ignored.
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

}  // namespace

std::optional<std::filesystem::path> homeFolder() {
    if (auto home = absoluteEnvironmentPath("HOME")) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return std::filesystem::path(found->pw_dir);
    return std::nullopt;
}

std::optional<std::filesystem::path> userBaseFolder(const char* variable, const std::filesystem::path& inHome) {
    if (auto folder = absoluteEnvironmentPath(variable)) return folder;
    if (auto home = homeFolder()) return *home / inHome;
    return std::nullopt;
}

}  // namespace vel
