#pragma once

#include "host/engine/displays/ModeRestoreLedger.hpp"
#include "kit/base/Geometry.hpp"
#include "kit/mac/DisplaySizes.hpp"
#include "platform/display/DisplayModes.hpp"

#include <cstdint>
#include <map>
#include <optional>

namespace vel {

// Switches a display to one of its own modes that makes everything look
// larger, and puts the mode it replaced back later. Each switch is in the
// restore ledger before it happens, so a killed host still gets its modes
// back at its next start. Lives on the engine queue, as long as the engine.
// Failures of the display server leave the display as it was.
class DisplaySizer {
public:
    DisplaySizer(DisplayModes& modes, ModeRestoreLedger& ledger) : modes_(modes), ledger_(ledger) {}

    bool isSwitched(std::uint32_t display) const { return switched_.contains(display); }
    // The new size in points; none when already switched, when nothing
    // larger-looking exists or when the switch failed.
    std::optional<Size> switchToLarger(std::uint32_t display);
    // Puts back every switched display but `except`; true when one got its
    // previous mode back. A display someone set to another mode meanwhile
    // is only forgotten.
    bool restore(std::optional<std::uint32_t> except);
    std::optional<OutputMode> largerMode(std::uint32_t display);

    static DisplaySizes::Mode sizesMode(const OutputMode& mode);

private:
    struct Switch {
        std::string output;
        OutputMode previous;
        OutputMode applied;
    };

    DisplayModes& modes_;
    ModeRestoreLedger& ledger_;
    std::map<std::uint32_t, Switch> switched_;
};

}  // namespace vel
