#pragma once

#include "kit/mac/FrontAppInfo.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel {

class Queue;

// An installed application as its desktop entry names it.
struct DesktopApp {
    std::string id;    // the desktop-file ID, as the app list and openApp use it
    std::string name;  // its Name
    bool operator==(const DesktopApp&) const = default;
};

// Finds the desktop entry of a window's application from what the window
// says of itself (its application id, then its WM_CLASS class and
// instance), matched against entry IDs and StartupWMClass; none when no
// entry matches. Any thread.
using DesktopEntryLookup = std::function<std::optional<DesktopApp>(const std::vector<std::string>& names)>;

// The application of the active window. Without an entry it is known by
// its class. Lives on the queue it was made for (the engine queue); the
// changes arrive there.
class FrontApplication {
public:
    virtual ~FrontApplication() = default;
    // The front application as last seen; none before the first look, while
    // no application's window is active (the last one closed), or without a
    // window manager that says which window is active.
    virtual std::optional<FrontAppInfo> current() const = 0;
    // Looks now, then `changed` runs with every new front application, and
    // with none once there is none.
    virtual void watch(std::function<void(const std::optional<FrontAppInfo>&)> changed) = 0;
    // The display server can be reached again (perhaps a new one): what was
    // made for the old one is made anew, and the watch goes on there.
    virtual void reconnect() {}
};

// What a window tells of itself, turned into the widget's front app.
std::optional<FrontAppInfo> frontAppOf(const std::optional<std::string>& applicationID,
                                       const std::optional<std::string>& wmInstance,
                                       const std::optional<std::string>& wmClass, const DesktopEntryLookup& lookup);

// Through the X server's root window ($DISPLAY, or `display`): the
// _NET_ACTIVE_WINDOW it names. Reads and waits on a thread of its own;
// without a display (or once it went away) there is no front application
// until reconnect() finds one.
std::unique_ptr<FrontApplication> makeX11FrontApplication(std::shared_ptr<Queue> queue, DesktopEntryLookup lookup,
                                                          const std::optional<std::string>& display = std::nullopt);

}  // namespace vel
