#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// What the application scan, the icon lookup and the opener read from the
// environment, read once into a value so that tests hand in their own.
struct DesktopEnvironment {
    std::filesystem::path home;
    std::filesystem::path dataHome;               // $XDG_DATA_HOME, else ~/.local/share
    std::vector<std::filesystem::path> dataDirs;  // $XDG_DATA_DIRS, else /usr/local/share:/usr/share
    std::filesystem::path configHome;             // $XDG_CONFIG_HOME, else ~/.config
    std::vector<std::string> currentDesktops;     // $XDG_CURRENT_DESKTOP, split at ":"
    std::string messagesLocale;                   // $LC_ALL, else $LC_MESSAGES, else $LANG
    std::vector<std::filesystem::path> path;      // $PATH

    // This process's environment.
    static DesktopEnvironment current();

    // The folders holding desktop entries, most important first.
    std::vector<std::filesystem::path> applicationFolders() const;
    // A program name (searched in `path`) or absolute path that names an
    // executable file; empty text names none.
    std::optional<std::filesystem::path> findProgram(const std::string& program) const;
};

}  // namespace vel
