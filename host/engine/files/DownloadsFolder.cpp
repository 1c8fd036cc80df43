/*
 * Picks the folder for received files by trying sources in a fixed order. current() gathers the
 * environment and the text of user-dirs.dirs into Inputs, and choose() decides from those alone,
 * calling fromUserDirs() to parse the text. A source that yields nothing hands on to the next one.
 */
#include "host/engine/files/DownloadsFolder.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vel {

namespace {

std::string_view trimmed(std::string_view text) {
    // The carriage return is stripped too, so a file with CRLF line ends still has its closing
    // quote last.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::filesystem::path> DownloadsFolder::fromUserDirs(std::string_view text, const std::string& home) {
    std::optional<std::filesystem::path> found;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        auto line = trimmed(text.substr(0, newline));
        // The text moves on before any check below can skip the line, so every pass makes
        // progress; a last line without a newline leaves it empty and ends the loop.
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        constexpr std::string_view key = "XDG_DOWNLOAD_DIR=";
        if (!line.starts_with(key)) continue;
        auto value = line.substr(key.size());
        // The file's format: one double-quoted path, "$HOME/…" or absolute;
        // other shell forms are not expanded (xdg-user-dirs does the same).
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        // Escapes are not undone, so a value holding one is skipped rather than taken with its
        // backslashes.
        if (value.find_first_of("\"\\`") != std::string_view::npos) continue;
        constexpr std::string_view homePrefix = "$HOME";
        // The name must end here: "$HOME/Music" with home "/home/u" gives "/home/u/Music", while
        // "$HOMEWORK/x" matches neither branch and is ignored.
        if (value.starts_with(homePrefix) && (value.size() == homePrefix.size() || value[homePrefix.size()] == '/')) {
            if (home.empty()) continue;
            found = std::filesystem::path(home + std::string(value.substr(homePrefix.size())));
        } else if (value.starts_with('/')) {
            found = std::filesystem::path(std::string(value));
        }
    }
    // A later valid line overrides an earlier one, as in a shell script that assigns twice; an
    // invalid later line leaves the earlier path in place.
    return found;
}

std::filesystem::path DownloadsFolder::choose(const Inputs& inputs) {
    if (inputs.commandLine) return *inputs.commandLine;
    if (inputs.userDirs) {
        if (auto folder = fromUserDirs(*inputs.userDirs, inputs.home)) return *folder;
    }
    return std::filesystem::path(inputs.home) / "Downloads";
}

std::filesystem::path DownloadsFolder::current(const std::optional<std::filesystem::path>& commandLine) {
    Inputs inputs;
    inputs.commandLine = commandLine;
    const char* home = std::getenv("HOME");
    inputs.home = home ? home : "";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is treated like an unset one, since the XDG rules allow only
    // absolute paths there.
    std::filesystem::path configHome =
        config && config[0] == '/' ? std::filesystem::path(config) : std::filesystem::path(inputs.home) / ".config";
    std::ifstream file(configHome / "user-dirs.dirs");
    if (file) {
        std::ostringstream text;
        text << file.rdbuf();
        inputs.userDirs = text.str();
    }
    return choose(inputs);
}

}  // namespace vel
