#pragma once

#include "host/engine/displays/DisplayList.hpp"
#include "kit/base/Queue.hpp"
#include "platform/input/InputInjecting.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace vel {

// Brings the pointer onto the display a phone shares, when it is
// elsewhere. Lives on the engine queue; uses the engine's injector and
// display list, which outlive it.
class PointerPlacement {
public:
    PointerPlacement(std::shared_ptr<Queue> queue, InputInjecting& injector, DisplayList& displays, bool testPattern)
        : queue_(std::move(queue)), injector_(injector), displays_(displays), testPattern_(testPattern) {}

    // None means the main display; `previous` is the display shared before.
    void place(std::optional<std::uint32_t> display, std::optional<std::uint32_t> previous);

private:
    std::shared_ptr<Queue> queue_;
    InputInjecting& injector_;
    DisplayList& displays_;
    bool testPattern_;
};

}  // namespace vel
