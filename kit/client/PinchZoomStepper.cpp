#include "kit/client/PinchZoomStepper.hpp"

#include "kit/client/GestureShortcuts.hpp"
#include "kit/keyboard/MacKeyCode.hpp"

#include <cmath>

namespace vel {

std::vector<InputEvent> PinchZoomStepper::feed(double factor) {
    if (!std::isfinite(factor) || factor <= 0) return {};
    std::vector<InputEvent> events;
    auto add = [&](std::uint16_t key) {
        for (auto& event : GestureShortcuts::chord({MacKeyCode::command}, key)) events.push_back(std::move(event));
    };
    // A product that overflows, or underflows to where multiplying by 1.2 no
    // longer changes it, would never come back into range.
    const double product = accumulated_ * factor;
    if (!std::isnormal(product)) return {};
    accumulated_ = product;
    while (accumulated_ > step) {
        add(MacKeyCode::equal);
        accumulated_ /= step;
    }
    while (accumulated_ < 1 / step) {
        add(MacKeyCode::minus);
        accumulated_ *= step;
    }
    return events;
}

}  // namespace vel
