#pragma once

#include "kit/base/Bytes.hpp"

#include <filesystem>
#include <optional>

namespace vel {

// The image in `file` (PNG, XPM or SVG) drawn aspect-kept and centred on a
// transparent `side` × `side` picture, as PNG with alpha. None when the
// file cannot be read or drawn. QImage and QSvgRenderer only, which may
// run on any thread: icons are drawn on a worker, never on the GUI thread.
std::optional<Bytes> renderIconPNG(const std::filesystem::path& file, int side);

}  // namespace vel
