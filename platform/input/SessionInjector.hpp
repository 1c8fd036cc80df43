#pragma once

#include "platform/input/InputInjecting.hpp"

#include <memory>
#include <string_view>

namespace vel {

// The injector of this session and whether it can post input at all: the
// XTEST injector in an X11 session whose server has XTEST; else the
// stand-in that drops events and says once why (no display, a Wayland
// session, no XTEST). Whether input can be posted is what the host reports
// as its Accessibility permission.
struct SessionInjector {
    std::unique_ptr<InputInjecting> injector;
    bool canPost = false;
};

// From $WAYLAND_DISPLAY, $XDG_SESSION_TYPE and $DISPLAY.
SessionInjector makeSessionInjector();
SessionInjector makeSessionInjector(std::string_view waylandDisplay, std::string_view sessionType,
                                    std::string_view display);

}  // namespace vel
