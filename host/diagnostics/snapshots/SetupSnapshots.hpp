#pragma once

#include <filesystem>

namespace vel {

// --setup-snapshot: the setup window's content in its five states as
// "setup-none", "setup-one", "setup-downloads", "setup-denied" and
// "setup-done" PNGs. Main thread with a QApplication; a missing folder
// leaves all out.
void renderSetupSnapshots(const std::filesystem::path& folder);

}  // namespace vel
