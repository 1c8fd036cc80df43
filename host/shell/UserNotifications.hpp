#pragma once

#include "host/engine/lock/AccessibilityNotifications.hpp"
#include "host/engine/reach/AwayNotifications.hpp"
#include "platform/notify/DesktopNotifications.hpp"

#include <functional>
#include <memory>
#include <string>

namespace vel {

// The tray application's notifications: the engine's "away" and
// "accessibility" ones and the update checker's "update", with what a click
// on each leads to. Main queue only; made before the engine (which holds
// its two views) and lives as long as the application.
class UserNotifications : public std::enable_shared_from_this<UserNotifications> {
public:
    // What a click leads to; unset ones do nothing.
    struct Clicks {
        std::function<void()> away;
        std::function<void()> accessibility;
        std::function<void()> update;
    };

    // Over the session bus; without one (or without a server) nothing shows.
    static std::shared_ptr<UserNotifications> open(std::shared_ptr<Queue> main);
    UserNotifications(std::shared_ptr<DbusBus> bus, std::shared_ptr<Queue> main);

    void setClicks(Clicks clicks) { clicks_ = std::move(clicks); }

    // `done` hears whether a server took it.
    void postUpdate(const std::string& version, std::function<void(bool shown)> done);
    void removeUpdate();

    // The engine's views.
    std::shared_ptr<AwayNotifications> away();
    std::shared_ptr<AccessibilityNotifications> accessibility();

    DesktopNotifications& desktop() { return *desktop_; }

private:
    void clicked(const std::string& identifier);

    std::unique_ptr<DesktopNotifications> desktop_;
    Clicks clicks_;
};

}  // namespace vel
