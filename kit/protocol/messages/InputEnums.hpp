#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vel {

// The small enumerations inside input events. Their raw values are the bytes
// on the wire; construction from a byte gives none outside each table.

enum class MouseButton : std::uint8_t { left = 0, right = 1, middle = 2 };

enum class ScrollPhase : std::uint8_t { none = 0, began = 1, changed = 2, ended = 3, momentum = 4, momentumEnded = 5 };

// The raw value is the Mac's media-key type code.
enum class MediaKey : std::uint8_t {
    volumeUp = 0,
    volumeDown = 1,
    brightnessUp = 2,
    brightnessDown = 3,
    mute = 7,
    keyboardLightUp = 21,
    keyboardLightDown = 22,
    playPause = 16,
    next = 17,
    previous = 18,
};

inline constexpr std::array<MediaKey, 10> allMediaKeys{
    MediaKey::volumeUp,        MediaKey::volumeDown,        MediaKey::brightnessUp, MediaKey::brightnessDown,
    MediaKey::mute,            MediaKey::keyboardLightUp,   MediaKey::keyboardLightDown,
    MediaKey::playPause,       MediaKey::next,              MediaKey::previous,
};

constexpr std::uint8_t rawValue(MouseButton v) { return static_cast<std::uint8_t>(v); }
constexpr std::uint8_t rawValue(ScrollPhase v) { return static_cast<std::uint8_t>(v); }
constexpr std::uint8_t rawValue(MediaKey v) { return static_cast<std::uint8_t>(v); }

constexpr std::optional<MouseButton> mouseButton(std::uint8_t raw) {
    if (raw > rawValue(MouseButton::middle)) return std::nullopt;
    return static_cast<MouseButton>(raw);
}

constexpr std::optional<ScrollPhase> scrollPhase(std::uint8_t raw) {
    if (raw > rawValue(ScrollPhase::momentumEnded)) return std::nullopt;
    return static_cast<ScrollPhase>(raw);
}

constexpr std::optional<MediaKey> mediaKey(std::uint8_t raw) {
    for (auto key : allMediaKeys)
        if (rawValue(key) == raw) return key;
    return std::nullopt;
}

}  // namespace vel
