#pragma once

#include "platform/capture/Screenshots.hpp"
#include "platform/capture/X11ScreenGrabber.hpp"
#include "platform/capture/X11WindowComposer.hpp"
#include "platform/display/X11Monitors.hpp"
#include "platform/x11/XcbConnection.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vel {

// The largest side of a captured picture, whatever the request.
inline constexpr double largestCaptureSide = 4096;

// The monitor a still or a screenshot shows: the chosen one, and the main
// one while every display is shared.
std::optional<X11Monitor> stillMonitor(const std::vector<X11Monitor>& monitors, std::optional<std::uint32_t> wanted);

// One BGRA still read through `reader` (composed without the left-out
// windows when `composing` is set); none when the area cannot be read.
// Throws X11Error.
std::shared_ptr<const PixelBuffer> takeX11Still(XcbConnection& connection, X11ScreenGrabber& reader,
                                                X11WindowComposer* composing, const Screenshots::Request& request,
                                                std::optional<std::uint32_t> displayID);

// One small still per active display, one after the other; a display that
// cannot be read is left out. Throws X11Error when the connection is lost.
std::vector<DisplayStill> takeX11Previews(XcbConnection& connection, X11ScreenGrabber& reader,
                                          X11WindowComposer* composing, std::int64_t pixels);

}  // namespace vel
