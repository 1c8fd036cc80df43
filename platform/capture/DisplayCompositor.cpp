/*
 * Keeps one scaled picture per display and joins them into a canvas on request. Damage marks the
 * parts to grab again, `store` scales a grab into its part and clears the mark, and `composite`
 * copies the stored parts without touching the screen. A change of arrangement or size bound goes
 * through `layOut`, which decides which stored pictures can stay. `setDisplays` has to come before
 * a composite can be made.
 */
#include "platform/capture/DisplayCompositor.hpp"

#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vel {

namespace {

bool touches(const Rect& a, const Rect& b) {
    // Edges that only meet don't count: a change starting at x = 1920 leaves a display that ends
    // there alone.
    return a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY();
}

}  // namespace

void DisplayCompositor::setDisplays(std::vector<Rect> bounds, Size maxPixels, TimePoint startedAt) {
    bounds_ = std::move(bounds);
    maxPixels_ = maxPixels;
    startedAt_ = startedAt;
    // Without this, a part whose size stayed the same would keep the picture of the old
    // arrangement. `setMaxPixels` leaves the parts in place so that such pictures survive.
    parts_.clear();
    layOut();
}

void DisplayCompositor::setMaxPixels(Size maxPixels) {
    maxPixels_ = maxPixels;
    layOut();
}

void DisplayCompositor::layOut() {
    // Points are pixels here: every display has backing scale 1.
    std::vector<LaidOutDisplay> displays;
    // Giving the width as the pixel width makes the ratio 1; left out, the layout would assume two
    // pixels a point.
    for (const auto& b : bounds_) displays.push_back({b, b.width});
    layout_ = layoutAllDisplays(displays, maxPixels_);
    parts_.resize(bounds_.size());
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        auto& part = parts_[i];
        part.bounds = bounds_[i];
        // Stored rows are as long as the part is wide, so pixels of the old size can't be read at
        // the new one and are dropped.
        if (part.size != layout_.partSizes[i]) {
            part.size = layout_.partSizes[i];
            part.pixels.assign(std::size_t(part.size.width) * std::size_t(part.size.height), 0);
            part.hasPicture = false;
            part.damaged = true;
        }
    }
    const int width = int(layout_.outputSize.width), height = int(layout_.outputSize.height);
    // The pool lives on while the picture keeps its size.
    if (!pool_ || pool_->width() != width || pool_->height() != height) {
        pool_ = PixelBufferPool::make(PixelFormat::bgra, width, height);
    }
}

bool DisplayCompositor::damage(const Rect& changed) {
    bool any = false;
    for (auto& part : parts_) {
        // No early exit, since one change can span several displays and each of them needs a new
        // grab.
        if (touches(changed, part.bounds)) part.damaged = any = true;
    }
    return any;
}

void DisplayCompositor::damageAll() {
    for (auto& part : parts_) part.damaged = true;
}

std::vector<std::size_t> DisplayCompositor::partsToGrab() const {
    std::vector<std::size_t> wanted;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        if (parts_[i].damaged || !parts_[i].hasPicture) wanted.push_back(i);
    }
    return wanted;
}

void DisplayCompositor::store(std::size_t part, const std::uint8_t* pixels, int width, int height, int bytesPerRow) {
    // An index past the last part throws std::out_of_range, so indices from `partsToGrab` hold
    // only until the displays are set again.
    auto& p = parts_.at(part);
    const int w = int(p.size.width), h = int(p.size.height);
    auto* out = reinterpret_cast<std::uint8_t*>(p.pixels.data());
    if (width == w && height == h) {
        for (int row = 0; row < h; ++row) {
            // The part's rows are packed while the source's may be padded, hence a copy for each
            // row.
            std::memcpy(out + std::size_t(row) * std::size_t(w) * 4, pixels + std::ptrdiff_t(row) * bytesPerRow,
                        std::size_t(w) * 4);
        }
    } else {
        // A box filter keeps thin lines of text from flickering in and out.
        libyuv::ARGBScale(pixels, bytesPerRow, width, height, out, w * 4, w, h, libyuv::kFilterBox);
    }
    // The screen's X byte is undefined; the picture is opaque.
    for (auto& pixel : p.pixels) pixel |= 0xff000000u;
    p.hasPicture = true;
    p.damaged = false;
}

std::optional<TimePoint> DisplayCompositor::waitsUntil(TimePoint now) const {
    const bool missing = std::any_of(parts_.begin(), parts_.end(), [](const Part& p) { return !p.hasPicture; });
    const auto deadline = startedAt_ + seconds(firstPictureWait);
    // Started at 10.0 s with a part missing, a call at 10.2 returns 10.5, and a call at 10.5
    // returns none. The start time moves only with `setDisplays`, so a part emptied by a later
    // size change doesn't hold the composite back.
    if (missing && now < deadline) return deadline;
    return std::nullopt;
}

std::shared_ptr<PixelBuffer> DisplayCompositor::composite(TimePoint now) {
    // Nothing is consumed on these early returns: the parts keep their pictures, and a later call
    // can still composite them.
    if (!pool_ || waitsUntil(now)) return nullptr;
    auto canvas = pool_->buffer();
    if (!canvas) return nullptr;
    const int width = canvas->width(), height = canvas->height();
    // Each part as columns [left, left + columns) of rows [top, top + rows),
    // clipped to the canvas, which rounding may leave a pixel short.
    struct Span {
        const Part* part;
        int left, top, columns, rows;
    };
    std::vector<Span> spans;
    for (const auto& part : parts_) {
        if (!part.hasPicture) continue;
        const auto origin = layout_.origin(part.bounds);
        const int left = int(std::lround(origin.x)), top = int(std::lround(origin.y));
        // Origins and sizes are rounded separately, so a part may reach past the edge: 100 columns
        // starting at 101 on a canvas 200 wide are cut to 99.
        const int columns = std::min(int(part.size.width), width - left);
        const int rows = std::min(int(part.size.height), height - top);
        if (left < 0 || top < 0 || columns <= 0 || rows <= 0) continue;
        spans.push_back({&part, left, top, columns, rows});
    }
    // Going left to right lets a single `filled` mark find the gaps. Where displays overlap, the
    // part that starts further right is drawn on top.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.left < b.left; });
    // Row by row: the parts' pixels, and black only where no display lies,
    // so every byte of the canvas is written once.
    for (int row = 0; row < height; ++row) {
        auto* line = reinterpret_cast<std::uint32_t*>(canvas->data(0) + std::ptrdiff_t(row) * canvas->bytesPerRow(0));
        int filled = 0;
        for (const auto& span : spans) {
            if (row < span.top || row >= span.top + span.rows) continue;
            if (span.left > filled) std::fill(line + filled, line + span.left, 0xff000000u);
            // The step between rows is the part's full width, even when fewer columns are copied.
            const auto* in = span.part->pixels.data() + std::size_t(row - span.top) * std::size_t(span.part->size.width);
            std::memcpy(line + span.left, in, std::size_t(span.columns) * 4);
            // A part may end inside an earlier one: after 0 to 100, a part from 20 to 60 must
            // leave the mark at 100, or the closing black fill would erase columns 60 to 99.
            filled = std::max(filled, span.left + span.columns);
        }
        if (filled < width) std::fill(line + filled, line + width, 0xff000000u);
    }
    return canvas;
}

}  // namespace vel
