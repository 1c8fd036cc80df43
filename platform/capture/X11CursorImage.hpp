#pragma once

#include "platform/capture/CursorImage.hpp"
#include "platform/x11/XcbConnection.hpp"

#include <optional>

namespace vel {

// The pointer's current picture and position through XFixes (which the
// caller has probed). None when the server refuses; throws X11Error when the
// connection is lost.
std::optional<CursorImage> fetchCursorImage(XcbConnection& connection);

}  // namespace vel
