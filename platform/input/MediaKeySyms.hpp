#pragma once

#include "kit/protocol/messages/InputEnums.hpp"

#include <cstdint>

namespace vel {

// The X keysym of each media key (XF86keysym.h): on X a media key is a key
// like any other, found by its symbol.
constexpr std::uint32_t mediaKeySym(MediaKey key) {
    switch (key) {
        case MediaKey::volumeUp: return 0x1008FF13;          // XF86AudioRaiseVolume
        case MediaKey::volumeDown: return 0x1008FF11;        // XF86AudioLowerVolume
        case MediaKey::mute: return 0x1008FF12;              // XF86AudioMute
        case MediaKey::brightnessUp: return 0x1008FF02;      // XF86MonBrightnessUp
        case MediaKey::brightnessDown: return 0x1008FF03;    // XF86MonBrightnessDown
        case MediaKey::keyboardLightUp: return 0x1008FF05;   // XF86KbdBrightnessUp
        case MediaKey::keyboardLightDown: return 0x1008FF06; // XF86KbdBrightnessDown
        case MediaKey::playPause: return 0x1008FF14;         // XF86AudioPlay
        case MediaKey::next: return 0x1008FF17;              // XF86AudioNext
        case MediaKey::previous: return 0x1008FF16;          // XF86AudioPrev
    }
    return 0;
}

}  // namespace vel
