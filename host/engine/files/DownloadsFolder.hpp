#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vel {

// Where files from the phone are saved: the folder given on the command
// line, else the desktop's download folder from user-dirs.dirs, else
// ~/Downloads. Pure choice from what the caller read; `current()` reads the
// environment and the file.
struct DownloadsFolder {
    struct Inputs {
        std::optional<std::filesystem::path> commandLine;  // --downloads
        std::string home;                                  // $HOME
        std::optional<std::string> userDirs;               // the text of user-dirs.dirs, when readable
    };

    static std::filesystem::path choose(const Inputs& inputs);
    // XDG_DOWNLOAD_DIR from the text of user-dirs.dirs: a quoted "$HOME/…"
    // or absolute path; none for anything else.
    static std::optional<std::filesystem::path> fromUserDirs(std::string_view text, const std::string& home);
    // `choose` with this process's $HOME and $XDG_CONFIG_HOME/user-dirs.dirs.
    static std::filesystem::path current(const std::optional<std::filesystem::path>& commandLine);
};

}  // namespace vel
