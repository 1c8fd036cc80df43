#pragma once

#include "kit/base/VelJSON.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace vel {

// The sound of a key press. A look names one; the key-click synthesis makes
// it. `Theme::ClickStyle` is this type.
enum class ClickStyle : std::uint8_t { macbook, soft, clacky, pop, blip };

inline constexpr std::array<ClickStyle, 5> allClickStyles{ClickStyle::macbook, ClickStyle::soft, ClickStyle::clacky,
                                                          ClickStyle::pop, ClickStyle::blip};

}  // namespace vel

template <>
struct vel::JsonEnum<vel::ClickStyle> {
    static constexpr std::array cases{std::pair{ClickStyle::macbook, std::string_view("macbook")},
                                      std::pair{ClickStyle::soft, std::string_view("soft")},
                                      std::pair{ClickStyle::clacky, std::string_view("clacky")},
                                      std::pair{ClickStyle::pop, std::string_view("pop")},
                                      std::pair{ClickStyle::blip, std::string_view("blip")}};
};
