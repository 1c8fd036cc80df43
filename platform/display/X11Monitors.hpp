#pragma once

#include "kit/base/Geometry.hpp"
#include "platform/x11/XcbConnection.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// One monitor of the X screen as RandR 1.5 lists it. The identifier is the
// XID of its first output, which stays the same while the monitor is
// plugged in; a monitor without outputs takes its name atom instead.
struct X11Monitor {
    std::uint32_t id = 0;
    std::string name;
    Rect bounds;  // pixels, origin at the top left of the X screen
    bool primary = false;
    std::vector<std::string> outputNames;

    bool operator==(const X11Monitor&) const = default;
};

// The active monitors in RandR's order. Without RandR 1.5, the whole screen
// as one monitor of id 0. Throws X11Error when the connection is lost.
std::vector<X11Monitor> activeMonitors(XcbConnection& connection);

// The monitors without mirrors: a monitor with the rectangle of an earlier
// one shows what that one shows already.
std::vector<X11Monitor> withoutMirrors(std::vector<X11Monitor> monitors);

// The main monitor: the primary one, else the first (Xvfb marks none).
std::optional<X11Monitor> mainMonitor(const std::vector<X11Monitor>& monitors);

// The monitor whose id is `wanted`; with none wanted, the main monitor; an
// id that matches none gives the first monitor.
std::optional<X11Monitor> chooseMonitor(const std::vector<X11Monitor>& monitors, std::optional<std::uint32_t> wanted);

}  // namespace vel
