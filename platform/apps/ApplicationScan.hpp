#pragma once

#include "kit/mac/MacApp.hpp"
#include "platform/system/DesktopEntry.hpp"
#include "platform/apps/DesktopEnvironment.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// One application of the desktop's menu, as its desktop entry describes it.
struct InstalledApp {
    std::string id;  // the desktop-file ID without ".desktop"
    std::string name;
    std::filesystem::path entryPath;
    DesktopEntry entry;

    MacApp macApp() const { return {.id = id, .name = name, .version = ""}; }
};

// The applications of the desktop entries under the environment's
// application folders, searched recursively ("kde4/foo.desktop" is
// "kde4-foo"). The first folder holding an id decides about it: a hidden
// entry there hides the id altogether, one that should not be shown (not an
// application, NoDisplay, OnlyShowIn/NotShowIn against the current desktop,
// a TryExec program that is missing) is left out. Files that cannot be
// read or parsed are skipped; nothing throws. In no particular order.
// Blocking file work: call it off the queues that others wait on.
std::vector<InstalledApp> scanApplications(const DesktopEnvironment& environment);

// The listed application with exactly this id.
const InstalledApp* findApplication(const std::vector<InstalledApp>& apps, std::string_view id);

// The application a window belongs to, from its WM_CLASS class or instance
// name or its GTK application id: an entry whose StartupWMClass is exactly
// that, else one whose id is (ASCII case ignored).
const InstalledApp* applicationForWindowClass(const std::vector<InstalledApp>& apps, std::string_view windowClass);

// Desktop ids and window classes compare with ASCII case ignored.
bool equalIgnoringASCIICase(std::string_view a, std::string_view b);

}  // namespace vel
