#pragma once

#include "platform/x11/XcbConnection.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// Reading window properties on one connection, on its thread. A property
// that is missing or of another format reads as none; a lost connection
// throws X11Error like every other call on it.

// The 32-bit values of a property (CARDINAL, WINDOW, ATOM).
std::optional<std::vector<std::uint32_t>> cardinalProperty(XcbConnection& x, xcb_window_t window, xcb_atom_t property);
// The bytes of an 8-bit property such as WM_CLASS.
std::optional<std::string> textProperty(XcbConnection& x, xcb_window_t window, xcb_atom_t property);

// WM_CLASS's two names, from its bytes "instance\0class\0". Bytes without
// a NUL are the instance alone.
struct WmClassNames {
    std::string instance;
    std::optional<std::string> className;
};
WmClassNames wmClassNames(const std::string& bytes);

}  // namespace vel
