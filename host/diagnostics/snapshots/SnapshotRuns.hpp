#pragma once

#include <filesystem>

namespace vel {

// The snapshots that draw the shell's views offscreen (no display needed),
// each on the main thread before anything else of the host exists.

// --menu-snapshot: writes the popover's three pictures into `folder` (none
// when it does not exist) and gives the exit status, always 0; the caller
// checks what was written.
int runMenuSnapshot(const std::filesystem::path& folder);
// --anywhere-snapshot: the router status views' six pictures, likewise.
int runAwaySnapshots(const std::filesystem::path& folder);
// --setup-snapshot: the setup window's five pictures, likewise.
int runSetupSnapshots(const std::filesystem::path& folder);
// --room-snapshot: the no-tray notice's two pictures, likewise.
int runRoomSnapshot(const std::filesystem::path& folder);

}  // namespace vel
