#pragma once

#include "kit/mac/KeyboardShape.hpp"

#include <cstdint>
#include <optional>

namespace vel {

// Keys are position-true: a Mac key code names a place on the keyboard and
// stands for the Linux key at that place, whatever the layout makes it type.
// Command is Super, Option is Alt, right Option is the key right of the space
// bar (AltGr in most layouts, the third level as Option types it); fn has no
// key of its own. On an ISO keyboard the Mac sends 10 for the key left of 1
// and 50 for the key left of Z; on ANSI and JIS keyboards the other way
// round, so the pair follows the host's shape.
//
// One table serves the injector and the captions, so the phone shows what
// gets typed. Pure functions; thread-safe.

// The evdev key code (linux/input-event-codes.h), or none for codes that
// have no key here (fn, dictation, Do Not Disturb, unknown codes).
std::optional<std::uint16_t> evdevKeyCode(std::uint16_t macCode, KeyboardShape hostShape);

// The X keycode: the evdev code + 8.
std::optional<std::uint8_t> xKeyCode(std::uint16_t macCode, KeyboardShape hostShape);

}  // namespace vel
