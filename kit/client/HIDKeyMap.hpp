#pragma once

#include "kit/protocol/messages/InputEnums.hpp"

#include <array>
#include <cstdint>
#include <optional>

// What the keys of a hardware keyboard attached to the phone are on the Mac:
// USB HID keyboard usages to Mac key codes and media keys. The table is
// built once on first use (thread-safe) and kept for the life of the
// process; every lookup is callable from any thread and never fails.
namespace vel::HIDKeyMap {

inline constexpr int capsLockUsage = 57;

// The Mac key codes of the letters A to Z, in that order (HID usages 4–29).
inline constexpr std::array<std::uint16_t, 26> letterKeyCodes{0,  11, 8,  2,  14, 3,  5,  4,  34, 38, 40, 37, 46,
                                                              45, 31, 35, 12, 15, 1,  17, 32, 9,  13, 7,  16, 6};

// None for usages without a Mac key, caps lock and the media usages among them.
std::optional<std::uint16_t> macKeyCode(int hidUsage);
// Mute, volume up and volume down; none for every other usage.
std::optional<MediaKey> media(int hidUsage);
bool isLetter(int hidUsage);

}  // namespace vel::HIDKeyMap
