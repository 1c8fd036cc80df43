#pragma once

#include "kit/base/Error.hpp"
#include "kit/base/Geometry.hpp"
#include "kit/demo/DemoDesktop.hpp"

#include <string>

namespace vel::tool {

// Why a frame could not be written; the description says it for a person.
class FrameError : public Error {
public:
    using Error::Error;
};

// Paints the desktop's frame at its current time into a PNG of `pixelSize`
// (whole pixels) and replaces `path` with it atomically. Needs a
// QGuiApplication. Throws FrameError, or DemoFontError for a missing font.
void writeFramePNG(DemoDesktop& desktop, Size pixelSize, const std::string& path);

}  // namespace vel::tool
