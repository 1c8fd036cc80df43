#pragma once

#include "kit/base/Geometry.hpp"
#include "platform/x11/XcbConnection.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace vel {

// The cover self-test's own hands and eyes on the X display, on a
// connection of its own: which windows are on the screen, where the
// pointer is, moving it as the phone does (XTest on the core pair, the
// host's own device) and switching desktops the way a pager does. Main
// queue only; made once for the run. Throws X11Error when the display
// cannot be opened.
class CoverTestDesk {
public:
    explicit CoverTestDesk(std::optional<std::string> display = std::nullopt);

    // The root's children that are mapped and viewable.
    std::set<std::uint32_t> mappedTopLevels();
    // Whether the topmost viewable child of the root is one of `windows`.
    bool topmostIsOneOf(const std::set<std::uint32_t>& windows);
    // Where the core pointer is; (0, 0) when it cannot be read.
    Point pointer();
    void warpPointer(Point to);
    // One absolute pointer move as the phone makes it.
    void movePointerAsPhone(Point to);
    // One absolute pointer move as a person at the computer makes it:
    // through the core pointer's first device that is not an XTest one (the
    // mouse), so the local-input watch counts it and the core pointer
    // follows, unaccelerated. False when there is no such device.
    bool movePointerAsPerson(Point to);
    // Asks an EWMH window manager for the desktop `step` away (wrapping);
    // false when none manages desktops, and then nothing is sent.
    bool switchDesktop(int step);

private:
    std::optional<std::uint8_t> personDevice();

    std::unique_ptr<XcbConnection> x_;
    std::optional<std::optional<std::uint8_t>> personDevice_;
};

}  // namespace vel
