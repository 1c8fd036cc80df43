#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

namespace vel {

// Folds the fields of a value into one hash, in the order they are added.
// Equal values must hash alike, so a zero of either sign adds the same, and
// an optional adds a presence mark before its value.
class HashCombiner {
public:
    HashCombiner& add(double value) { return mix(std::hash<double>()(value == 0.0 ? 0.0 : value)); }
    HashCombiner& add(bool value) { return mix(value ? 1u : 2u); }
    HashCombiner& add(const std::string& value) { return mix(std::hash<std::string>()(value)); }
    template <typename E>
        requires std::is_enum_v<E>
    HashCombiner& add(E value) {
        return mix(static_cast<std::size_t>(value));
    }
    // Types with their own hash() (colours).
    template <typename T>
        requires requires(const T& v) { { v.hash() } -> std::convertible_to<std::size_t>; }
    HashCombiner& add(const T& value) {
        return mix(value.hash());
    }
    template <typename T>
    HashCombiner& add(const std::optional<T>& value) {
        add(value.has_value());
        if (value) add(*value);
        return *this;
    }

    std::size_t value() const { return seed_; }

private:
    HashCombiner& mix(std::size_t h) {
        seed_ ^= h + 0x9e3779b97f4a7c15ull + (seed_ << 6) + (seed_ >> 2);
        return *this;
    }
    std::size_t seed_ = 0;
};

}  // namespace vel
