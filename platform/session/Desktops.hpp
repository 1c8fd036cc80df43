#pragma once

#include "kit/mac/MacSpaces.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vel {

class Queue;

// The window manager's desktops as the phone's spaces: desktop n (from 1)
// has the id n. Lives on the queue it was made for (the engine queue):
// every method is called there and every callback runs there.
class Desktops {
public:
    virtual ~Desktops() = default;
    // The desktops and the current one; none without a window manager that
    // keeps desktops.
    virtual void read(std::function<void(std::optional<MacSpaces>)> done) = 0;
    // Asks the window manager to show the desktop with this id.
    virtual void show(std::uint64_t id) = 0;
    // `changed` runs whenever the desktops or the current one change.
    virtual void watch(std::function<void()> changed) = 0;
    // The display server can be reached again (perhaps a new one): what was
    // made for the old one is made anew, and `changed` runs.
    virtual void reconnect() {}
};

// Through the X server's root window ($DISPLAY); without one set, none of
// them; while it cannot be reached, none until reconnect() reaches it.
// Reads and waits on a thread of its own.
std::unique_ptr<Desktops> makeX11Desktops(std::shared_ptr<Queue> queue,
                                          const std::optional<std::string>& display = std::nullopt);

// A computer without desktops.
std::unique_ptr<Desktops> makeNoDesktops();

}  // namespace vel
