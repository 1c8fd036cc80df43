#pragma once

#include <filesystem>

namespace vel {

// --room-snapshot: the no-tray notice as "menubar-room.png" and
// "menubar-room-notch.png". Main thread with a QApplication; a missing
// folder leaves both out.
void renderRoomNoticeSnapshot(const std::filesystem::path& folder);

}  // namespace vel
