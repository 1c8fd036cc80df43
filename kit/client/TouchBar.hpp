#pragma once

#include "kit/client/TouchBarItem.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The strip of buttons above the drawn keyboard, chosen by the Mac's
// frontmost application. The items are built once per process on first use
// (thread-safe), with their texts translated at that moment: the app sets its
// translation hook before. Read-only afterwards; callable from any thread.
namespace vel::TouchBar {

inline constexpr std::size_t maxAppItems = 5;

// Volume down and volume up, the end of every strip.
const std::vector<TouchBarItem>& controlStrip();
// Items without events: the app itself acts on them.
const TouchBarItem& dictate();
const TouchBarItem& stopDictating();
const TouchBarItem& hideKeys();

// The application's part of the strip, for a bundle identifier (any case);
// undo, redo, copy, paste and emoji for none or an unknown one.
std::vector<TouchBarItem> appItems(const std::optional<std::string>& bundleID);
// The whole strip: the application's items, play/pause unless they have it,
// then the control strip (at most 8 items).
std::vector<TouchBarItem> items(const std::optional<std::string>& bundleID);

}  // namespace vel::TouchBar
