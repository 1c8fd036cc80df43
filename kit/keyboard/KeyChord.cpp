/*
 * Spells a key chord as events: modifiers go down in order, the key goes down and up, and the
 * modifiers come up in reverse.
 */
#include "kit/keyboard/KeyChord.hpp"

namespace vel {

std::vector<InputEvent> keyChord(const std::vector<std::uint16_t>& modifiers, std::uint16_t key) {
    std::vector<InputEvent> events;
    // Two modifiers make six events.
    events.reserve(modifiers.size() * 2 + 2);
    for (auto m : modifiers) events.emplace_back(InputEvent::Key{m, true});
    events.emplace_back(InputEvent::Key{key, true});
    events.emplace_back(InputEvent::Key{key, false});
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) events.emplace_back(InputEvent::Key{*it, false});
    return events;
}

}  // namespace vel
