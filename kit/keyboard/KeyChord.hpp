#pragma once

#include "kit/protocol/messages/InputEvent.hpp"

#include <cstdint>
#include <vector>

namespace vel {

// The one chord builder of the kit: each modifier down in the given order,
// the key down and up, then the modifiers up in reverse order (2n + 2
// events). It only makes the list; the caller posts the events.
std::vector<InputEvent> keyChord(const std::vector<std::uint16_t>& modifiers, std::uint16_t key);

}  // namespace vel
