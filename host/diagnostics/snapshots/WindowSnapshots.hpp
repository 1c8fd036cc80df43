#pragma once

#include "host/engine/files/DownloadsAccess.hpp"
#include "host/model/EngineModel.hpp"
#include "platform/system/LoginItem.hpp"

#include <filesystem>

namespace vel {

// Draws the settings window once per section into "window-<section>.png"
// in `folder`, each written whole over an older file. A file that cannot be
// written costs one line on standard error; the others still come, and the
// result is false. The
// General pane shows `downloads` when one is given. Main thread, with a
// QApplication.
bool renderWindowSnapshots(const std::filesystem::path& folder, EngineModel& model, LoginItem& loginItem,
                           const std::shared_ptr<DownloadsAccess>& downloads = nullptr);

// `--window-snapshot`: the window of a fresh engine that was never started,
// drawn offscreen whatever the session. Writes no settings and makes no
// store. Returns the exit status.
int runWindowSnapshots(const std::filesystem::path& folder);

}  // namespace vel
