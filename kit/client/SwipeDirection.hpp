#pragma once

#include "kit/base/VelJSON.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace vel {

// Where three or more fingers moved together.
enum class SwipeDirection : std::uint8_t { up, down, left, right };

}  // namespace vel

template <>
struct vel::JsonEnum<vel::SwipeDirection> {
    static constexpr std::array cases{std::pair{SwipeDirection::up, std::string_view("up")},
                                      std::pair{SwipeDirection::down, std::string_view("down")},
                                      std::pair{SwipeDirection::left, std::string_view("left")},
                                      std::pair{SwipeDirection::right, std::string_view("right")}};
};

namespace vel {

// Exactly the four raw texts, letter case included; none for anything else.
constexpr std::optional<SwipeDirection> swipeDirection(std::string_view raw) {
    return fromRawValue<SwipeDirection>(raw);
}

}  // namespace vel
