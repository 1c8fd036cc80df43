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

// Throws FrameError for a frame of more than maxFramePixels: such a frame
// would take more memory than a machine gives one process, or all of it.
void checkFrameSize(Size pixelSize);

// Paints the desktop's frame at its current time into a PNG of `pixelSize`
// (whole pixels) and replaces `path` with it atomically. Needs a
// QGuiApplication. Throws FrameError (also for a frame of more than
// maxFramePixels), std::bad_alloc when memory runs out while it paints (a
// part left out is no frame), or DemoFontError for a missing font.
void writeFramePNG(DemoDesktop& desktop, Size pixelSize, const std::string& path);

}  // namespace vel::tool
