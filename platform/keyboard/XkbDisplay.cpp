/*
 * Opens the X connection used for the keyboard and prepares XKB on it, turning failures into
 * X11Error. The connection comes first, then setUpXkb on it, before a keymap is read through
 * xkbcommon.
 */
#include "platform/keyboard/XkbDisplay.hpp"

#include "platform/keyboard/XkbHandles.hpp"

#include <optional>

namespace vel {

std::unique_ptr<XcbConnection> openKeyboardDisplay(const std::string& display) {
    try {
        return XcbConnection::open(display.empty() ? std::nullopt : std::optional<std::string>(display));
    } catch (const X11Error& error) {
        // Keeps the code of the original error, so callers can still tell causes apart, and
        // replaces only the text.
        throw X11Error(error.code, "can't connect to the X display" + (display.empty() ? std::string() : " " + display));
    }
}

XkbCoreKeyboard setUpXkb(XcbConnection& x) {
    XkbCoreKeyboard keyboard;
    if (!xkb_x11_setup_xkb_extension(x.get(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &keyboard.eventBase,
                                     nullptr))
        throw X11Error(X11Error::Code::missingExtension, "the X server has no keyboard extension (XKB)");
    keyboard.deviceId = xkb_x11_get_core_keyboard_device_id(x.get());
    // xkbcommon reports a failed lookup as -1, so a negative id must not go on to the keymap
    // calls.
    if (keyboard.deviceId < 0) throw X11Error(X11Error::Code::unsupported, "the X server has no core keyboard");
    return keyboard;
}

}  // namespace vel
