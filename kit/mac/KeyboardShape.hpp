#pragma once

#include "kit/base/VelJSON.hpp"

#include <cstdint>

namespace vel {

// The physical keyboard type: where the Return key and the keys around it sit.
enum class KeyboardShape : std::uint8_t { ansi, iso, jis };

}  // namespace vel

template <>
struct vel::JsonEnum<vel::KeyboardShape> {
    static constexpr std::array cases{std::pair{KeyboardShape::ansi, std::string_view("ansi")},
                                      std::pair{KeyboardShape::iso, std::string_view("iso")},
                                      std::pair{KeyboardShape::jis, std::string_view("jis")}};
};
