#pragma once

#include <filesystem>

class QWidget;

namespace vel {

// Shows `view` off screen on the window background, lets it take its own
// size and writes what it draws to `file` as a PNG; writes nothing when it
// draws nothing. Main thread, with an application on the offscreen platform.
void writeWidgetSnapshot(QWidget& view, const std::filesystem::path& file);

}  // namespace vel
