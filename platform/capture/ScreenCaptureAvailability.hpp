#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vel {

// What decides whether this login session's screen can be captured.
struct SessionEnvironment {
    std::optional<std::string> display;         // DISPLAY
    std::optional<std::string> sessionType;     // XDG_SESSION_TYPE
    std::optional<std::string> waylandDisplay;  // WAYLAND_DISPLAY

    static SessionEnvironment current();
};

// "this is a Wayland session" when the environment or the X server's outputs
// (XWAYLAND…) say so: X11 capture there shows only X clients, so it counts as
// no capture at all.
std::optional<std::string> waylandSessionReason(const SessionEnvironment& environment,
                                                const std::vector<std::string>& outputNames = {});

// Why the screen cannot be captured ("no X display is set", "this is a
// Wayland session", "the X server lacks the DAMAGE extension", …), or none
// when it can: the display opens, DAMAGE and XFIXES exist, the screen's
// pixels have a layout capture reads and one pixel of the root can be read.
// Opens and closes a connection of its own; any thread.
std::optional<std::string> screenCaptureUnavailableReason(const SessionEnvironment& environment = SessionEnvironment::current());

}  // namespace vel
