#pragma once

#include <filesystem>

namespace vel {

// The --cover-snapshot start-up option: renders the cover's three states
// into `folder` (made when missing) on Qt's offscreen platform, which needs
// no display. Returns the process's exit status. Main thread, before any
// other Qt object exists.
int runCoverSnapshots(const std::filesystem::path& folder);

}  // namespace vel
