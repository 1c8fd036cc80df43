#pragma once

#include "kit/base/Geometry.hpp"
#include "kit/protocol/messages/InputEnums.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vel {

// One key of a drawn keyboard: its captions, what it sends and where it is,
// in key units (1 = the width of an ordinary character key; origin at the
// layout's top left, y growing downwards). A plain value, safe to copy and
// share between threads.
struct KeySpec {
    // What the key sends.
    struct Key {
        std::uint16_t code = 0;  // Mac virtual key code
        bool operator==(const Key&) const = default;
    };
    // `fnKey` is the code of the F-key at this place, sent while fn is held.
    struct Media {
        MediaKey key = MediaKey::volumeUp;
        std::uint16_t fnKey = 0;
        bool operator==(const Media&) const = default;
    };
    struct Shortcut {
        std::vector<std::uint16_t> modifiers;
        std::uint16_t key = 0;
        std::uint16_t fnKey = 0;
        bool operator==(const Shortcut&) const = default;
    };
    struct CapsLock {
        bool operator==(const CapsLock&) const = default;
    };
    struct Fn {
        bool operator==(const Fn&) const = default;
    };
    // Touch ID has no key code: the phone handles it itself.
    struct TouchID {
        bool operator==(const TouchID&) const = default;
    };
    struct Dictation {
        std::uint16_t fnKey = 0;
        bool operator==(const Dictation&) const = default;
    };
    using Action = std::variant<Key, Media, Shortcut, CapsLock, Fn, TouchID, Dictation>;

    enum class Style : std::uint8_t { character, modifier, function, space, arrow };
    enum class LabelAlignment : std::uint8_t { center, leading, trailing };

    std::int64_t id = 0;  // position in its layout
    std::string label;
    std::optional<std::string> shiftLabel;     // the shifted character, drawn above the label
    std::optional<std::string> symbol;         // symbol image drawn on the key
    std::optional<std::string> subLabel;       // small caption (the F-key names)
    std::optional<std::string> compactSymbol;  // drawn instead of the label when the key is small
    Action action = Key{};
    Rect rect;
    Style style = Style::character;
    LabelAlignment alignment = LabelAlignment::center;
    std::optional<Rect> cutout;  // the part of `rect` that is not this key (the notch of a tall return)

    // Inside `rect` (minimum edges in, maximum edges out) and not in `cutout`.
    bool contains(Point point) const;
    bool isModifier() const;
    // The code of a plain `Key` action; none for every other action.
    std::optional<std::uint16_t> keyCode() const;

    bool operator==(const KeySpec&) const = default;
};

}  // namespace vel

// Equal keys have equal ids and labels, which is all the hash looks at.
template <>
struct std::hash<vel::KeySpec> {
    std::size_t operator()(const vel::KeySpec& key) const noexcept {
        return std::hash<std::int64_t>{}(key.id) ^ (std::hash<std::string>{}(key.label) << 1);
    }
};
