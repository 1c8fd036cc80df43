#pragma once

#include "host/model/EngineSnapshot.hpp"
#include "platform/system/LoginItem.hpp"

#include <filesystem>

namespace vel {

// Draws the popover into PNG files for a look from the command line:
// "menu.png" of `fresh`, then "menu-stopped.png" and, cut to 600 px,
// "menu-stopped-small-screen.png" in the away-stopped look. Main thread,
// with a QApplication; every failure only leaves its file out.
void renderMenuSnapshot(const std::filesystem::path& folder, const EngineSnapshot& fresh, LoginItem& loginItem);

// What a fresh engine that was never started publishes: the saved
// settings, this computer's name, no phones. Reads the user defaults and
// opens nothing else.
EngineSnapshot freshEngineSnapshot();

}  // namespace vel
