#pragma once

#include "kit/base/Geometry.hpp"
#include "kit/base/Queue.hpp"
#include "platform/x11/XcbConnection.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vel {

// Where the pointer is on the X screen, in pixels from its top-left corner
// (the global display coordinates of this host), for the engine's pointer
// reports. A connection of its own, opened on first use and used from one
// thread only. After the server went away it tries again at most once a
// second, so a host without a display costs nothing per report.
class X11PointerLocation {
public:
    explicit X11PointerLocation(std::optional<std::string> display = std::nullopt) : display_(std::move(display)) {}

    std::optional<Point> location();

private:
    std::optional<std::string> display_;
    std::unique_ptr<XcbConnection> connection_;
    std::optional<TimePoint> lastAttempt_;
};

}  // namespace vel
