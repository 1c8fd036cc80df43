/*
 * Builds the application list by walking the folders in order of precedence, reading each .desktop
 * file and filtering out what should not be shown. One helper maps ids to files within a folder,
 * others parse and judge a single entry, and scanApplications joins them while remembering which
 * ids are settled. The lookups search a finished list and return pointers into it, so those hold
 * only while the vector is alive and unchanged.
 */
#include "platform/apps/ApplicationScan.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace vel {

namespace {

// Desktop entries are a few kilobytes; anything this large is not one.
constexpr std::uintmax_t largestEntry = 1 << 20;

std::optional<DesktopEntry> readEntry(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // The size is tested before the read, so an oversized file is not loaded; exactly 1048576
    // bytes still passes.
    if (error || size > largestEntry) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return DesktopEntry::parse(text.str());
}

// The desktop entries below one folder, by id; a folder that cannot be read
// gives what could be read of it.
std::map<std::string, std::filesystem::path> entriesIn(const std::filesystem::path& folder) {
    std::map<std::string, std::filesystem::path> found;
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                                     error);
    std::vector<std::filesystem::path> files;
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const auto& path = it->path();
        if (path.extension() != ".desktop" || !it->is_regular_file(error)) continue;
        files.push_back(path);
    }
    // Two files may give one id ("a/b.desktop" and "a-b.desktop"): the
    // first in path order counts, so a scan is the same every time.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        auto relative = file.lexically_relative(folder).string();
        // Cuts the eight characters of the extension: "office/writer.desktop" shrinks from 21 to
        // 13 characters, and the slash then becomes a dash, giving "office-writer".
        relative.resize(relative.size() - std::string_view(".desktop").size());
        std::replace(relative.begin(), relative.end(), '/', '-');
        // emplace leaves an id that is already present alone, so the sort order decides between
        // duplicates. Paths compare folder by folder, which puts "a/b.desktop" ahead of
        // "a-b.desktop".
        found.emplace(std::move(relative), file);
    }
    return found;
}

// An entry with neither key is shown. When no current desktop is known, an entry with OnlyShowIn
// is left out, while NotShowIn excludes nothing.
bool shownOnDesktop(const DesktopEntry& entry, const std::vector<std::string>& desktops) {
    const auto inCurrent = [&](const std::vector<std::string>& names) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return std::find(desktops.begin(), desktops.end(), name) != desktops.end();
        });
    };
    if (auto only = entry.list("OnlyShowIn"); only && !inCurrent(*only)) return false;
    if (auto not_ = entry.list("NotShowIn"); not_ && inCurrent(*not_)) return false;
    return true;
}

std::optional<InstalledApp> listed(std::string id, const std::filesystem::path& file, DesktopEntry entry,
                                   const DesktopEnvironment& environment) {
    // Comparing with a filled optional makes a missing Type fail just as a different one does.
    if (entry.raw("Type") != std::optional<std::string_view>("Application")) return std::nullopt;
    if (entry.boolean("NoDisplay")) return std::nullopt;
    if (!shownOnDesktop(entry, environment.currentDesktops)) return std::nullopt;
    if (auto tryExec = entry.string("TryExec"); tryExec && !environment.findProgram(*tryExec)) return std::nullopt;
    auto name = entry.localized("Name", environment.messagesLocale);
    if (!name || name->empty() || !entry.raw("Exec")) return std::nullopt;
    return InstalledApp{std::move(id), std::move(*name), file, std::move(entry)};
}

}  // namespace

std::vector<InstalledApp> scanApplications(const DesktopEnvironment& environment) {
    std::set<std::string> decided;
    std::vector<InstalledApp> apps;
    for (const auto& folder : environment.applicationFolders()) {
        for (auto& [id, file] : entriesIn(folder)) {
            if (decided.contains(id)) continue;
            auto entry = readEntry(file);
            if (!entry) continue;
            // The id is settled before the Hidden and visibility checks, so an entry rejected by
            // them still masks the same id in later folders. An entry that could not be read has
            // already been skipped above, which leaves its id open for a later folder.
            decided.insert(id);
            if (entry->boolean("Hidden")) continue;
            if (auto app = listed(id, file, std::move(*entry), environment)) apps.push_back(std::move(*app));
        }
    }
    return apps;
}

bool equalIgnoringASCIICase(std::string_view a, std::string_view b) {
    // The size test has to come first: std::equal gets no end for b and would read past a shorter
    // one. Bytes outside A to Z compare exactly, whatever the locale.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

const InstalledApp* findApplication(const std::vector<InstalledApp>& apps, std::string_view id) {
    const auto found = std::find_if(apps.begin(), apps.end(), [&](const InstalledApp& app) { return app.id == id; });
    return found == apps.end() ? nullptr : &*found;
}

const InstalledApp* applicationForWindowClass(const std::vector<InstalledApp>& apps, std::string_view windowClass) {
    if (windowClass.empty()) return nullptr;
    // Two passes, so that an exact StartupWMClass anywhere in the list beats an id match that
    // stands earlier in it.
    for (const auto& app : apps) {
        if (app.entry.string("StartupWMClass") == std::optional<std::string>(std::string(windowClass))) return &app;
    }
    for (const auto& app : apps) {
        if (equalIgnoringASCIICase(app.id, windowClass)) return &app;
    }
    return nullptr;
}

}  // namespace vel
