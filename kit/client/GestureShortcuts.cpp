#include "kit/client/GestureShortcuts.hpp"

namespace vel::GestureShortcuts {

std::vector<InputEvent> chord(const std::vector<std::uint16_t>& modifiers, std::uint16_t key) {
    std::vector<InputEvent> events;
    events.reserve(modifiers.size() * 2 + 2);
    for (auto m : modifiers) events.emplace_back(InputEvent::Key{m, true});
    events.emplace_back(InputEvent::Key{key, true});
    events.emplace_back(InputEvent::Key{key, false});
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) events.emplace_back(InputEvent::Key{*it, false});
    return events;
}

}  // namespace vel::GestureShortcuts
