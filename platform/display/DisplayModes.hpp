#pragma once

#include "kit/base/Geometry.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// One mode of an output. Points are pixels on this platform: no mode is a
// scaled one.
struct OutputMode {
    std::uint32_t id = 0;  // the X server's identifier of the mode
    std::string name;
    std::int64_t width = 0;
    std::int64_t height = 0;
    double refreshRate = 0;  // Hz; 0 when the mode names no timing
    bool usable = true;      // neither interlaced nor doublescan

    bool operator==(const OutputMode&) const = default;
};

// One display's output: its modes and the one it shows.
struct OutputState {
    std::uint32_t display = 0;  // the display identifier (its output's)
    std::string name;           // "HDMI-1", "DUMMY0", …
    std::optional<OutputMode> current;
    std::vector<OutputMode> modes;
    // A virtual output takes whatever mode the host gives it; a panel only
    // the modes it reports.
    bool takesHostModes = false;
};

// One active display and where it lies, in global display coordinates.
struct ActiveDisplay {
    std::uint32_t id = 0;
    std::string outputName;
    Rect bounds;
    bool primary = false;
    double refreshRate = 0;

    bool operator==(const ActiveDisplay&) const = default;
};

// The displays and their modes. Every answer is the neutral one (none,
// empty, false) when the display server cannot be reached. Lives on the
// engine queue; calls wait for the display server's replies only.
class DisplayModes {
public:
    virtual ~DisplayModes() = default;

    // Names the display server, for records that must outlive the process.
    virtual std::string serverName() const = 0;
    // Mirrors (a display with the rectangle of an earlier one) left out.
    virtual std::vector<ActiveDisplay> activeDisplays() = 0;
    virtual std::optional<OutputState> output(std::uint32_t display) = 0;
    virtual std::optional<OutputState> outputNamed(const std::string& name) = 0;
    // Shows `mode` (one of the output's modes); false when refused.
    virtual bool setMode(std::uint32_t display, std::uint32_t mode) = 0;
    // Creates a mode of that size at 60 Hz and offers it to the output.
    virtual std::optional<OutputMode> addMode(std::uint32_t display, std::int64_t width, std::int64_t height) = 0;
    // Takes `mode` from the output and destroys it.
    virtual void deleteMode(std::uint32_t display, std::uint32_t mode) = 0;
};

}  // namespace vel
