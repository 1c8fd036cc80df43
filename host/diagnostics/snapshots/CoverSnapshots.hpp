#pragma once

#include <filesystem>

namespace vel {

// Writes the cover in its three states, 900 × 560, as "cover-in-use.png",
// "cover-phone-left.png" (42 s to the lock) and "cover-locking.png" into
// `folder`. A picture that cannot be written is left out. Main thread, with
// a QApplication (the offscreen platform is enough).
void renderCoverSnapshots(const std::filesystem::path& folder);

}  // namespace vel
