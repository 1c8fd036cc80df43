#pragma once

#include "platform/x11/XcbConnection.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace vel {

// How the components that read or post keys (the input sources, the
// injector) reach the X display, so both say the same when they cannot.

// Opens `display` (empty: $DISPLAY). Throws X11Error, "can't connect to the
// X display" naming `display` when one was given.
std::unique_ptr<XcbConnection> openKeyboardDisplay(const std::string& display);

// The core keyboard, with XKB set up on the connection: xkbcommon reads
// its keymap there, and XKB's events arrive as `eventBase`.
struct XkbCoreKeyboard {
    std::int32_t deviceId = -1;
    std::uint8_t eventBase = 0;
};
// Throws X11Error: missingExtension without XKB, unsupported without a
// core keyboard.
XkbCoreKeyboard setUpXkb(XcbConnection& x);

}  // namespace vel
