#include "kit/client/GestureShortcuts.hpp"

#include "kit/keyboard/KeyChord.hpp"

namespace vel::GestureShortcuts {

std::vector<InputEvent> chord(const std::vector<std::uint16_t>& modifiers, std::uint16_t key) {
    return keyChord(modifiers, key);
}

}  // namespace vel::GestureShortcuts
