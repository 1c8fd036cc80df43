/*
 * Decides from the session's environment variables whether the X keyboard can be used, and leaves
 * creating the input sources to SessionInputSources.
 */
#include "platform/keyboard/InputSources.hpp"

#include "platform/keyboard/SessionInputSources.hpp"

#include <cstdlib>

namespace vel {

SessionVariables SessionVariables::current() {
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        // An unset variable becomes empty, since a string can't be built from null.
        return std::string(value ? value : "");
    };
    return {variable("WAYLAND_DISPLAY"), variable("XDG_SESSION_TYPE"), variable("DISPLAY")};
}

std::optional<std::string> inputSourcesUnavailableReason(std::string_view waylandDisplay,
                                                         std::string_view sessionType, std::string_view display) {
    // Checked before the display, because Wayland sessions often set DISPLAY too, for Xwayland.
    if (!waylandDisplay.empty() || sessionType == "wayland")
        return "this is a Wayland session; Velmora Host needs an Xorg session";
    if (display.empty()) return "there is no X display";
    return std::nullopt;
}

std::unique_ptr<InputSources> makeInputSources() { return SessionInputSources::make(); }

}  // namespace vel
