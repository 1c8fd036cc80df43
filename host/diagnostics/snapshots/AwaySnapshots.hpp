#pragma once

#include <filesystem>

namespace vel {

// Draws the router status views for a look from the command line: five
// port statuses ("anywhere-on", "anywhere-refused", "anywhere-two-routers",
// "anywhere-shared", "anywhere-firewall") and the away-stopped warning
// ("menu-stopped"), each 328 px wide. Main thread, with a QApplication;
// a missing folder or any failure only leaves files out.
void renderAwaySnapshots(const std::filesystem::path& folder);

}  // namespace vel
