#pragma once

#include <cstdint>

namespace vel {

// The haptic cue a touch engine asks the phone app to play.
enum class TouchFeedback : std::uint8_t { click, rightClick, dragStart, dragEnd, gesture };

}  // namespace vel
