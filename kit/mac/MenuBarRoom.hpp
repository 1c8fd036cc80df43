#pragma once

#include "kit/base/Geometry.hpp"

#include <optional>
#include <vector>

namespace vel {

// Whether the status icon can be seen: off every screen (or without a
// frame), or behind a camera housing in the menu bar. Pure.
struct MenuBarRoom {
    enum class Hidden { behindNotch, offScreen };

    // `icon` none: offScreen. Less than half of the icon on any one screen:
    // offScreen (exactly half is on screen). On the housing's screen with
    // its centre left of the area right of the housing: behindNotch.
    static std::optional<Hidden> hidden(const std::optional<Rect>& icon, const std::optional<Rect>& notchScreen,
                                        const std::optional<Rect>& notchRight, const std::vector<Rect>& screens);
};

}  // namespace vel
