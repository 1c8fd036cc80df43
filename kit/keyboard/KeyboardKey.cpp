/*
 * Answers what a key covers and what it counts as: Caps Lock and Fn are modifiers by their action
 * type alone, so keyCode() has no code to return for them.
 */
#include "kit/keyboard/KeyboardKey.hpp"

#include "kit/keyboard/MacKeyCode.hpp"

namespace vel {

bool KeySpec::contains(Point point) const { return rect.contains(point) && !(cutout && cutout->contains(point)); }

bool KeySpec::isModifier() const {
    if (const auto* key = std::get_if<Key>(&action)) return MacKeyCode::isModifier(key->code);
    return std::holds_alternative<CapsLock>(action) || std::holds_alternative<Fn>(action);
}

std::optional<std::uint16_t> KeySpec::keyCode() const {
    if (const auto* key = std::get_if<Key>(&action)) return key->code;
    return std::nullopt;
}

}  // namespace vel
