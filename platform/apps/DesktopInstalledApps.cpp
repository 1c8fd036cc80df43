/*
 * Provides the application list, icons and opening, either through an object that keeps a scan or
 * through free functions that scan on each call. The object takes its environment once, when it is
 * made. Listing stores a new scan, icon requests look ids up in the stored one, and opening leaves
 * the scan to openApplication. The mutex guards only the stored scan.
 */
#include "platform/apps/ApplicationOpener.hpp"
#include "platform/apps/ApplicationScan.hpp"
#include "platform/apps/IconLookup.hpp"
#include "platform/apps/IconRendering.hpp"
#include "platform/apps/InstalledApps.hpp"

#include "kit/mac/Launcher.hpp"

#include <mutex>

namespace vel {

namespace {

std::vector<MacApp> sortedApps(const std::vector<InstalledApp>& apps) {
    std::vector<MacApp> list;
    list.reserve(apps.size());
    for (const auto& app : apps) list.push_back(app.macApp());
    return Launcher::sorted(std::move(list));
}

// Accepts null, so the result of findApplication can be passed straight in. A missing Icon key or
// icon file also gives none.
std::optional<Bytes> iconOf(const InstalledApp* app, int side, const DesktopEnvironment& environment) {
    if (!app) return std::nullopt;
    const auto icon = app->entry.string("Icon");
    if (!icon) return std::nullopt;
    const auto file = findIconFile(*icon, side, environment);
    if (!file) return std::nullopt;
    return renderIconPNG(*file, side);
}

// Keeps the latest scan, so that a launcher's hundreds of icons do not scan
// the folders once each; opening always scans afresh.
class DesktopInstalledApps final : public InstalledApps {
public:
    std::vector<MacApp> list() override {
        auto apps = scanApplications(environment_);
        auto sorted = sortedApps(apps);
        // The lock is taken only for the swap, so scanning and sorting do not hold up icon
        // requests. The sorted list is made earlier because the move empties apps.
        std::lock_guard lock(mutex_);
        scanned_ = std::move(apps);
        return sorted;
    }

    std::optional<Bytes> iconPNG(std::string_view id, int side) override {
        std::optional<InstalledApp> app;
        {
            std::lock_guard lock(mutex_);
            // The first request scans while holding the lock, so others arriving meanwhile wait
            // for that scan instead of running their own.
            if (!scanned_) scanned_ = scanApplications(environment_);
            // Copied, because list() may replace the vector once the lock is released and leave a
            // pointer into it dangling. The slow icon search and rendering can then run unlocked.
            if (const auto* found = findApplication(*scanned_, id)) app = *found;
        }
        return iconOf(app ? &*app : nullptr, side, environment_);
    }

    std::optional<std::string> open(std::string_view id) override {
        try {
            openApplication(id, environment_, *windows_);
            return std::nullopt;
        } catch (const AppOpenError& error) {
            return error.description();
        }
    }

private:
    const DesktopEnvironment environment_ = DesktopEnvironment::current();
    const std::unique_ptr<AppWindows> windows_ = makeX11AppWindows();
    std::mutex mutex_;
    std::optional<std::vector<InstalledApp>> scanned_;
};

}  // namespace

std::shared_ptr<InstalledApps> makeDesktopInstalledApps() { return std::make_shared<DesktopInstalledApps>(); }

std::vector<MacApp> listInstalledApps() { return sortedApps(scanApplications(DesktopEnvironment::current())); }

std::optional<Bytes> appIconPNG(std::string_view id, int side) {
    const auto environment = DesktopEnvironment::current();
    // Kept in a local because findApplication returns a pointer into it, which must stay valid
    // until the icon is rendered.
    const auto apps = scanApplications(environment);
    return iconOf(findApplication(apps, id), side, environment);
}

}  // namespace vel
