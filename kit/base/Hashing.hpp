#pragma once

#include <cstddef>
#include <functional>

namespace vel {

// One hash over several values, for value types whose equality is over all
// their fields.
template <typename... Values>
std::size_t hashValues(const Values&... values) {
    std::size_t seed = 0;
    ((seed ^= std::hash<Values>()(values) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2)), ...);
    return seed;
}

}  // namespace vel
