#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <string_view>

namespace vel {

// Our own symbol drawings, one registry for the tray and the settings
// window: each name ("wifi", "iphone", "xmark.circle", …) maps to a small
// vector drawing in one colour. Main thread only (painting).
namespace Symbols {

// The drawing of `name` at `size` pixels square in `color`; an empty pixmap
// for a name the registry does not hold.
QPixmap pixmap(std::string_view name, int size, const QColor& color);
QIcon icon(std::string_view name, const QColor& color);
bool has(std::string_view name);

// The application's own icon: the tray's status icon and the header's.
QIcon appIcon();

}  // namespace Symbols

}  // namespace vel
