/*
 * Finds out whether the screen can be captured by going through what a capture needs, cheapest
 * first. The session's variables are looked at before connecting; then come the output names, the
 * extensions, the pixel layout and a real read of one pixel. The first obstacle ends the checks
 * and its reason is returned, none if all pass.
 */
#include "platform/capture/ScreenCaptureAvailability.hpp"

#include "platform/capture/X11ScreenGrabber.hpp"
#include "platform/display/X11Monitors.hpp"

#include <cstdlib>

namespace vel {

namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

}  // namespace

SessionEnvironment SessionEnvironment::current() {
    return SessionEnvironment{variable("DISPLAY"), variable("XDG_SESSION_TYPE"), variable("WAYLAND_DISPLAY")};
}

std::optional<std::string> waylandSessionReason(const SessionEnvironment& environment,
                                                const std::vector<std::string>& outputNames) {
    const std::string wayland = "this is a Wayland session";
    if (environment.sessionType == "wayland") return wayland;
    // A Wayland display decides the matter unless the session type is plainly x11, so a missing
    // type still counts as Wayland.
    if (environment.waylandDisplay && environment.sessionType != "x11") return wayland;
    for (const auto& name : outputNames) {
        // Searching backwards from position 0 can match only there, which makes this a prefix
        // test: XWAYLAND0 matches.
        if (name.rfind("XWAYLAND", 0) == 0) return wayland;
    }
    return std::nullopt;
}

std::optional<std::string> screenCaptureUnavailableReason(const SessionEnvironment& environment) {
    if (auto why = waylandSessionReason(environment)) return why;
    try {
        auto connection = XcbConnection::open(environment.display.value_or(""));
        std::vector<std::string> outputNames;
        for (const auto& monitor : activeMonitors(*connection)) {
            outputNames.insert(outputNames.end(), monitor.outputNames.begin(), monitor.outputNames.end());
        }
        // Asked again with the outputs' names, which give away an Xwayland server when the
        // variables don't.
        if (auto why = waylandSessionReason(environment, outputNames)) return why;
        connection->requireExtension(X11Extension::damage, 1, 0);
        connection->requireExtension(X11Extension::xfixes, 2, 0);
        if (auto why = unsupportedPixelLayout(*xcb_get_setup(connection->get()), connection->screen())) return why;
        // One pixel at the root's top-left corner, with all planes, shows whether reads are really
        // answered.
        auto pixel = connection->reply(xcb_get_image_reply,
                                       xcb_get_image(connection->get(), XCB_IMAGE_FORMAT_Z_PIXMAP, connection->root(),
                                                     0, 0, 1, 1, ~0u));
        if (!pixel) return std::string("the screen cannot be read");
    } catch (const X11Error& error) {
        // An X11Error from any step above becomes the reason; other exceptions pass on to the
        // caller.
        return error.description();
    }
    return std::nullopt;
}

}  // namespace vel
