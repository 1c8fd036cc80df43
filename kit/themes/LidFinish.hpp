#pragma once

#include "kit/base/VelJSON.hpp"

#include <cstdint>
#include <string_view>

namespace vel {

// The surface of a lid. A look carries one, and the user's lid style can
// choose another; `LidStyle::Finish` is this type.
enum class LidFinish : std::uint8_t { matte, gloss, brushed, translucent };

// What the picker shows; not translated.
constexpr std::string_view label(LidFinish finish) {
    switch (finish) {
        case LidFinish::matte: return "Matte";
        case LidFinish::gloss: return "Gloss";
        case LidFinish::brushed: return "Brushed";
        case LidFinish::translucent: return "Clear";
    }
    return {};
}

}  // namespace vel

template <>
struct vel::JsonEnum<vel::LidFinish> {
    static constexpr std::array cases{std::pair{LidFinish::matte, std::string_view("matte")},
                                      std::pair{LidFinish::gloss, std::string_view("gloss")},
                                      std::pair{LidFinish::brushed, std::string_view("brushed")},
                                      std::pair{LidFinish::translucent, std::string_view("translucent")}};
};
