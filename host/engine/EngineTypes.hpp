#pragma once

#include "kit/base/Geometry.hpp"
#include "kit/protocol/messages/DisplayDescriptor.hpp"
#include "kit/protocol/messages/SessionEnums.hpp"

#include <optional>
#include <string>

namespace vel {

// The streaming session as the user interface shows it.
struct SessionSummary {
    std::string deviceName;
    PathKind path = PathKind::lan;
    std::optional<double> roundTripMs;
    Size streamSize;
    bool operator==(const SessionSummary&) const = default;
};

// One of the computer's active displays and where it lies, in global
// display coordinates (points).
struct ListedDisplay {
    DisplayDescriptor descriptor;
    Rect bounds;
    double refreshRate = 0;  // Hz of its current mode; 0 when it has none
};

// The persisted settings, as the engine queue sees them. Each setter copies
// the new value here on the engine queue before its side effect runs there,
// so engine code never reads the main thread's published values. Their
// defaults are in the settings table.
struct EngineSettings {
    std::string relayAddress;
    bool remoteAccess{};
    bool shareAudio{};
    bool shareClipboard{};
    bool lockScreenOnPhone{};
    bool coverScreen{};
    bool keepAwake{};
    bool reachAnywhere{};
    bool operator==(const EngineSettings&) const = default;
};

}  // namespace vel
