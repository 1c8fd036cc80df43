/*
 * Turns one read of the screen into a finished BGRA still, and repeats that for each display to
 * make previews. A still settles its area first, reads it directly or through the composer, draws
 * the pointer in, and then scales into a buffer of its own. That last copy matters because the
 * pixels read live in the shared reader, which the next still reuses.
 */
#include "platform/capture/X11Stills.hpp"

#include "kit/media/CaptureOutputSize.hpp"
#include "kit/protocol/messages/DisplayDescriptor.hpp"
#include "platform/capture/CapturedPicture.hpp"
#include "platform/capture/PointerHiding.hpp"
#include "platform/capture/X11CursorImage.hpp"

#include <algorithm>
#include <cmath>

namespace vel {

std::optional<X11Monitor> stillMonitor(const std::vector<X11Monitor>& monitors, std::optional<std::uint32_t> wanted) {
    if (wanted == DisplayDescriptor::allDisplays) return mainMonitor(monitors);
    return chooseMonitor(monitors, wanted);
}

std::shared_ptr<const PixelBuffer> takeX11Still(XcbConnection& c, X11ScreenGrabber& reader,
                                                X11WindowComposer* composing, const Screenshots::Request& request,
                                                std::optional<std::uint32_t> displayID) {
    Rect area = request.area;
    // An empty area means the whole chosen monitor; written as a negation, the test also catches
    // NaN.
    if (!(area.width > 0 && area.height > 0)) {
        const auto chosen = stillMonitor(activeMonitors(c), displayID);
        if (!chosen) return nullptr;
        area = chosen->bounds;
    }
    GrabbedImage image = composing ? composing->compose(reader, area)
                                   : reader.grab(c.root(), int(area.x), int(area.y), int(area.width), int(area.height));
    if (request.showsCursor && !hostHidesPointer()) {
        // Drawn before scaling, so the pointer shrinks with the picture; the area's origin turns
        // its screen position into one inside the image.
        if (auto cursor = fetchCursorImage(c)) {
            blendCursor(*cursor, image.data, image.width, image.height, image.bytesPerRow, int(area.x), int(area.y));
        }
    }
    Size size = request.size;
    // An explicit size wins, then the maxPixels limit; with neither, each side falls back to that
    // of the image read.
    if (!(size.width >= 1 && size.height >= 1) && request.maxPixels) {
        size = captureOutputSize(area.width, area.height, request.maxPixels->width, request.maxPixels->height,
                                 largestCaptureSide);
    }
    const int width = size.width >= 1 ? int(std::lround(size.width)) : image.width;
    const int height = size.height >= 1 ? int(std::lround(size.height)) : image.height;
    auto picture = PixelBuffer::make(PixelFormat::bgra, width, height);
    if (!picture) return nullptr;
    std::vector<std::uint8_t> scaled;
    convertCapturedPixels(image.data, image.width, image.height, image.bytesPerRow, *picture, scaled);
    return picture;
}

std::vector<DisplayStill> takeX11Previews(XcbConnection& c, X11ScreenGrabber& reader, X11WindowComposer* composing,
                                          std::int64_t pixels) {
    std::vector<DisplayStill> made;
    for (const auto& m : withoutMirrors(activeMonitors(c))) {
        const auto& b = m.bounds;
        if (!(b.width > 0 && b.height > 0)) continue;
        // The longer side becomes `pixels`: with 320, a 1366x768 display gets k = 0.234 and a
        // height of 179.9, cut to 179. On a 3840x100 display the height would be 8, so it becomes
        // 16.
        const double k = double(pixels) / std::max(b.width, b.height);
        // Cut, not rounded, and never below 16.
        const Size size{std::max(16.0, std::trunc(b.width * k)), std::max(16.0, std::trunc(b.height * k))};
        try {
            // Area and size are both given, so the still looks up no monitor and applies no pixel
            // limit.
            if (auto image = takeX11Still(c, reader, composing, {b, size, false, std::nullopt}, std::nullopt)) {
                made.push_back({m.id, image});
            }
        } catch (const X11Error& error) {
            // A refused display only loses its own preview, but a lost connection would fail the
            // remaining ones too.
            if (error.code == X11Error::Code::connectionLost) throw;
        }
    }
    return made;
}

}  // namespace vel
