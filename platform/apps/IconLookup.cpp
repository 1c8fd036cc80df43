/*
 * Resolves an icon name to a file on disk by walking icon themes. findIconFile() strips a known
 * suffix, collects the theme names to try and hands each to findInTheme(), which reads the theme's
 * index, gathers the files that exist as candidates and lets bestOf() choose by size. Parents are
 * followed recursively, and one set of visited names is shared by the whole lookup, so a theme is
 * searched at most once. Nothing is cached: each lookup reads the settings and indexes again.
 */
#include "platform/apps/IconLookup.hpp"


#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace vel {

namespace {

// The order matters: between equally good candidates, and in the pixmaps folders, the earlier
// extension wins.
constexpr std::array<std::string_view, 3> extensions{".png", ".svg", ".xpm"};

// Empty stands for missing, not a regular file, or larger than 1 MiB. If the size cannot be read,
// file_size() gives the largest possible value, which the same comparison refuses.
std::string readSmallFile(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error) || std::filesystem::file_size(file, error) > (1 << 20)) return {};
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool isFile(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::is_regular_file(file, error);
}

// One "[dir]" group of a theme's index.
struct ThemeFolder {
    std::string path;
    // The nominal pixel size; 0 when the group has no Size.
    int size = 0;
    bool scalable = false;
};

struct Theme {
    std::vector<ThemeFolder> folders;
    std::vector<std::string> parents;
};

// The index.theme groups are read with a small reader of their own: the
// desktop-entry parser keeps only the main group.
std::optional<Theme> readTheme(const std::string& text) {
    Theme theme;
    std::string group;
    std::map<std::string, std::map<std::string, std::string>> groups;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // With CRLF line ends the '\r' would hide the closing ']' of a group header.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            group = line.substr(1, line.size() - 2);
            continue;
        }
        // Split at the first '=', so a value may contain more of them.
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        auto key = line.substr(0, equals);
        auto value = line.substr(equals + 1);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        value.erase(0, std::min(value.find_first_not_of(' '), value.size()));
        // emplace() keeps the first value when a key is repeated within a group.
        groups[group].emplace(std::move(key), std::move(value));
    }
    // Without this group the text does not describe a theme, and findInTheme() goes on to the next
    // base.
    const auto main = groups.find("Icon Theme");
    if (main == groups.end()) return std::nullopt;
    const auto listOf = [&](const std::string& key) {
        std::vector<std::string> items;
        auto found = main->second.find(key);
        if (found == main->second.end()) return items;
        std::istringstream list(found->second);
        for (std::string item; std::getline(list, item, ',');) {
            if (!item.empty()) items.push_back(item);
        }
        return items;
    };
    theme.parents = listOf("Inherits");
    for (const auto& path : listOf("Directories")) {
        const auto found = groups.find(path);
        if (found == groups.end()) continue;
        ThemeFolder folder{path, 0, false};
        try {
            // A missing Size counts as 0, while one that is not a number makes stoi() throw, which
            // skips just this folder.
            folder.size = std::stoi(found->second.count("Size") ? found->second.at("Size") : "0");
        } catch (const std::exception&) {
            continue;
        }
        // Folders of other types are all judged by their Size alone.
        folder.scalable = found->second.count("Type") && found->second.at("Type") == "Scalable";
        theme.folders.push_back(std::move(folder));
    }
    return theme;
}

// The user's own folders come first, so their index.theme and their files win over those in the
// data folders.
std::vector<std::filesystem::path> iconBases(const DesktopEnvironment& environment) {
    std::vector<std::filesystem::path> bases{environment.home / ".icons", environment.dataHome / "icons"};
    for (const auto& folder : environment.dataDirs) bases.push_back(folder / "icons");
    return bases;
}

struct Candidate {
    std::filesystem::path file;
    int size = 0;
    bool scalable = false;
};

// One pass keeps three favourites. For size 40 among 16, 32, 48 and 64 the result is 48; for size
// 100 it is a scalable file if there is one, else 64. The strict comparisons let the first
// candidate win a tie, which preserves the order of folders, bases and extensions.
std::optional<std::filesystem::path> bestOf(const std::vector<Candidate>& candidates, int size) {
    const Candidate* notSmaller = nullptr;
    const Candidate* scalable = nullptr;
    const Candidate* largest = nullptr;
    for (const auto& c : candidates) {
        if (c.scalable) {
            if (!scalable) scalable = &c;
            continue;
        }
        if (c.size >= size && (!notSmaller || c.size < notSmaller->size)) notSmaller = &c;
        if (!largest || c.size > largest->size) largest = &c;
    }
    for (const auto* choice : {notSmaller, scalable, largest}) {
        if (choice) return choice->file;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> findInTheme(const std::string& name, int size, const std::string& themeName,
                                                 const std::vector<std::filesystem::path>& bases,
                                                 std::set<std::string>& visited) {
    // The insert both marks the theme and detects a repeat, which ends the recursion when themes
    // inherit from each other in a circle.
    if (themeName.empty() || themeName.find('/') != std::string::npos || !visited.insert(themeName).second) {
        return std::nullopt;
    }
    std::optional<Theme> theme;
    // The first base with a usable index describes the theme, but the files are then sought under
    // all bases, so a theme may be spread over several of them.
    for (const auto& base : bases) {
        if (auto text = readSmallFile(base / themeName / "index.theme"); !text.empty()) {
            theme = readTheme(text);
            if (theme) break;
        }
    }
    if (!theme) return std::nullopt;
    std::vector<Candidate> candidates;
    for (const auto& folder : theme->folders) {
        for (const auto& base : bases) {
            for (const auto extension : extensions) {
                auto file = base / themeName / folder.path / (name + std::string(extension));
                if (isFile(file)) candidates.push_back({std::move(file), folder.size, folder.scalable});
            }
        }
    }
    // Parents are asked only when this theme has no file at all: a poorly sized icon here still
    // wins over an exact one in a parent.
    if (auto best = bestOf(candidates, size)) return best;
    for (const auto& parent : theme->parents) {
        if (auto found = findInTheme(name, size, parent, bases, visited)) return found;
    }
    return std::nullopt;
}

}  // namespace

// Group headers are not looked at; the first line with this key and a value that is not blank
// decides.
std::optional<std::string> sessionIconTheme(const DesktopEnvironment& environment) {
    std::istringstream in(readSmallFile(environment.configHome / "gtk-3.0/settings.ini"));
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        auto key = line.substr(0, equals);
        // For a blank key find_last_not_of() gives npos, and npos + 1 is 0, so the whole key is
        // erased.
        key.erase(key.find_last_not_of(" \t") + 1);
        if (key != "gtk-icon-theme-name") continue;
        auto value = line.substr(equals + 1);
        value.erase(0, std::min(value.find_first_not_of(" \t\""), value.size()));
        value.erase(value.find_last_not_of(" \t\"\r") + 1);
        if (!value.empty()) return value;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> findIconFile(std::string_view icon, int size,
                                                  const DesktopEnvironment& environment) {
    if (icon.empty()) return std::nullopt;
    // A value with a slash is a path, not a theme name: it must be absolute and exist, and no
    // theme is searched for it.
    if (icon.find('/') != std::string_view::npos) {
        if (icon.front() != '/' || !isFile(std::filesystem::path(icon))) return std::nullopt;
        return std::filesystem::path(icon);
    }
    std::string name(icon);
    // The lookup appends the extensions itself, so "mail.png" must become "mail". The length test
    // keeps a name that is nothing but an extension from becoming empty.
    for (const auto extension : extensions) {
        if (name.size() > extension.size() && name.ends_with(extension)) name.resize(name.size() - extension.size());
    }
    if (name == "." || name == "..") return std::nullopt;
    const auto bases = iconBases(environment);
    // Shared by the loop below: if the session's theme already led to hicolor as a parent, the
    // later turn for hicolor returns at once.
    std::set<std::string> visited;
    std::vector<std::string> themes;
    if (auto session = sessionIconTheme(environment)) themes.push_back(*session);
    themes.insert(themes.end(), {"Adwaita", "hicolor"});
    for (const auto& theme : themes) {
        if (auto found = findInTheme(name, size, theme, bases, visited)) return found;
    }
    // The last resort has no sizes: the first existing file is taken, by folder and then by
    // extension.
    for (const auto& folder : environment.dataDirs) {
        for (const auto extension : extensions) {
            auto file = folder / "pixmaps" / (name + std::string(extension));
            if (isFile(file)) return file;
        }
    }
    return std::nullopt;
}

}  // namespace vel
