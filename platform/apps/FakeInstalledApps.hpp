#pragma once

#include "platform/apps/InstalledApps.hpp"

#include <algorithm>
#include <mutex>

namespace vel {

// Applications the test lists, each with a small PNG stand-in as its icon
// (none for ids in `withoutIcon`); opening a listed one records its id, any
// other text is refused as the desktop refuses it. Any thread.
class FakeInstalledApps final : public InstalledApps {
public:
    std::vector<MacApp> apps;
    std::vector<std::string> withoutIcon;

    std::vector<MacApp> list() override {
        std::lock_guard lock(mutex_);
        return apps;
    }
    std::optional<Bytes> iconPNG(std::string_view id, int side) override {
        std::lock_guard lock(mutex_);
        iconsAsked_.emplace_back(id);
        if (std::find(withoutIcon.begin(), withoutIcon.end(), id) != withoutIcon.end()) return std::nullopt;
        Bytes png{0x89, 'P', 'N', 'G'};
        png.insert(png.end(), id.begin(), id.end());
        png.push_back(static_cast<std::uint8_t>(side));
        return png;
    }
    std::optional<std::string> open(std::string_view id) override {
        std::lock_guard lock(mutex_);
        if (std::ranges::find(apps, id, &MacApp::id) == apps.end()) return std::string(notListedAppDescription);
        opened_.emplace_back(id);
        return std::nullopt;
    }

    std::vector<std::string> iconsAsked() const {
        std::lock_guard lock(mutex_);
        return iconsAsked_;
    }
    std::vector<std::string> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> iconsAsked_;
    std::vector<std::string> opened_;
};

}  // namespace vel
