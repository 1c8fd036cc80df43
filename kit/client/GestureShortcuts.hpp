#pragma once

#include "kit/protocol/messages/InputEvent.hpp"

#include <cstdint>
#include <vector>

namespace vel::GestureShortcuts {

// A key chord as events: each modifier down in order, the key down and up,
// then the modifiers up in reverse order.
std::vector<InputEvent> chord(const std::vector<std::uint16_t>& modifiers, std::uint16_t key);

}  // namespace vel::GestureShortcuts
