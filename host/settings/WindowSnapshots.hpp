#pragma once

#include "host/shell/EngineModel.hpp"
#include "platform/system/LoginItem.hpp"

#include <filesystem>

namespace vel {

// Draws the settings window once per section into "window-<section>.png"
// in `folder`, each written whole over an older file. A file that cannot be
// written costs one line on standard error; the others still come. Main
// thread, with a QApplication.
void renderWindowSnapshots(const std::filesystem::path& folder, EngineModel& model, LoginItem& loginItem);

// `--window-snapshot`: the window of a fresh engine that was never started,
// drawn offscreen whatever the session. Writes no settings and makes no
// store. Returns the exit status.
int runWindowSnapshots(const std::filesystem::path& folder);

}  // namespace vel
