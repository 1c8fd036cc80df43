#pragma once

#include "host/widgets/PortStatusView.hpp"

#include <functional>
#include <optional>

namespace vel {

// What the popover's and the window's buttons ask of the application around
// them. Any left empty does nothing.
struct MenuActions {
    std::function<void()> closePopover;
    std::function<void()> openMainWindow;
    std::function<void()> checkForUpdates;
    std::function<void()> showSetup;
    std::function<void()> quit;
    // The router status's buttons; none: the standard ones (browser, clipboard).
    std::optional<PortStatusView::Actions> router;
};

}  // namespace vel
