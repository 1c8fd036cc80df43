#pragma once

#include "kit/base/Geometry.hpp"
#include "kit/protocol/messages/InputEvent.hpp"

namespace vel {

// Values no phone sends. A pointer move further than a million points, a
// scroll step over ten thousand points or a value that is not a finite
// number is dropped whole: converting it would wrap or saturate into a jump
// the person never made. Pure; thread-safe.
namespace InputLimits {

inline constexpr double maxMove = 1'000'000;
inline constexpr double maxScroll = 10'000;

// Whether the injector drops `event`. Absolute moves are judged by the
// point they aim at inside `targetBounds`.
bool isDropped(const InputEvent& event, Rect targetBounds);

}  // namespace InputLimits
}  // namespace vel
