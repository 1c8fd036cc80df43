#pragma once

#include "host/engine/displays/ModeRestoreLedger.hpp"
#include "kit/base/Geometry.hpp"
#include "platform/display/DisplayModes.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vel {

// The shared display shaped like the phone. No display can be added here,
// so a virtual output (one that takes any mode the host gives it) gets a
// mode of the phone's size and switches to it: the display itself takes
// the shape, keeps its identifier, and nothing mirrors it. On outputs of
// real panels the phone shape is not available. The created mode and the
// switch are in the restore ledger before the switch. Lives on the engine
// queue; removing (also on destruction) puts the old mode back and deletes
// the created one.
class PhoneScreen {
public:
    // Sizes of the phone-shaped display, in points.
    static constexpr double largerTextArea = 873'200;
    static constexpr double area = 1'352'400;
    static constexpr double longestSide = 2400;
    static constexpr double reuseTolerance = 0.04;

    // A size of the phone's aspect (`width` × `height`, any unit) with the
    // area budget of Larger Text or without: even sides, none above 2400;
    // 1440 × 900 for an aspect that is not positive.
    static Size screenSize(bool largerText, double width, double height);

    PhoneScreen(DisplayModes& modes, ModeRestoreLedger& ledger) : modes_(modes), ledger_(ledger) {}
    ~PhoneScreen() { remove(); }
    PhoneScreen(const PhoneScreen&) = delete;
    PhoneScreen& operator=(const PhoneScreen&) = delete;

    // Whether `display` can take the phone's shape.
    bool available(std::uint32_t display);
    // Shapes `display` to `points`; true when it shows that size (a size
    // within 4 % of the current one changes nothing).
    bool show(std::uint32_t display, Size points);
    void remove();
    // The display server came back, perhaps as a new one: modes die with
    // their server, and a new server's identifiers may name modes that are
    // not the host's. A shape the output no longer shows is forgotten
    // without a switch, and only the very mode the host made (its
    // identifier and name, still offered) is deleted. True when the shape
    // is gone; a server that cannot be read keeps it for the next reading.
    bool forgetIfGone();

    std::optional<std::uint32_t> displayID() const { return displayID_; }
    std::optional<Size> points() const { return points_; }

private:
    bool showFirst(std::uint32_t display, Size points);
    bool resize(Size points);
    std::optional<OutputMode> makeMode(std::uint32_t display, Size points);

    DisplayModes& modes_;
    ModeRestoreLedger& ledger_;
    std::optional<std::uint32_t> displayID_;
    std::optional<Size> points_;
    std::string output_;
    OutputMode previous_;
    OutputMode created_;
};

}  // namespace vel
