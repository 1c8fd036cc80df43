#pragma once

#include "platform/apps/DesktopEnvironment.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// The file for an entry's `Icon=` value at `size` pixels: an absolute path
// as it is, else the name looked up in the icon themes (the session's GTK
// theme when one is set, its parents, Adwaita, hicolor) under ~/.icons and
// each data folder's "icons", then in the data folders' "pixmaps". Within
// the first theme that has the icon: the nearest size not smaller, else a
// scalable one, else the largest. PNG, SVG and XPM files count. Reads files
// only; any thread.
std::optional<std::filesystem::path> findIconFile(std::string_view icon, int size,
                                                  const DesktopEnvironment& environment);

// The icon theme the session's GTK settings name, when they name one.
std::optional<std::string> sessionIconTheme(const DesktopEnvironment& environment);

}  // namespace vel
