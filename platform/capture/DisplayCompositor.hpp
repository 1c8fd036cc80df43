#pragma once

#include "platform/capture/AllDisplaysLayout.hpp"
#include "kit/base/Queue.hpp"
#include "kit/media/PixelBuffer.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vel {

// Every display in one BGRA picture, laid out as the displays are arranged:
// each part keeps its display's latest picture scaled to the size it takes
// in the whole, and a composite puts the parts on a black canvas from a
// pool. The first composite waits up to half a second for every part's
// first picture; after that a part without one stays black. Lives on the
// capture queue; no failure leaves it unusable (a pool that gives no buffer
// skips one composite).
class DisplayCompositor {
public:
    static constexpr double firstPictureWait = 0.5;

    // A new arrangement: every part starts without a picture.
    void setDisplays(std::vector<Rect> bounds, Size maxPixels, TimePoint startedAt);
    // A new size bound; parts whose size changed wait for a new picture.
    void setMaxPixels(Size maxPixels);

    const AllDisplaysLayout& layout() const { return layout_; }
    std::size_t partCount() const { return parts_.size(); }
    const Rect& partBounds(std::size_t part) const { return parts_[part].bounds; }

    // Marks the parts that `changed` touches; true when any.
    bool damage(const Rect& changed);
    void damageAll();
    // Parts that need a grab: damaged ones and those without a picture.
    std::vector<std::size_t> partsToGrab() const;
    // A part's new picture: B, G, R, X pixels of its display's area.
    void store(std::size_t part, const std::uint8_t* pixels, int width, int height, int bytesPerRow);

    // When the first composite must still wait for a part, the time it may
    // go ahead without it; else none.
    std::optional<TimePoint> waitsUntil(TimePoint now) const;
    // The whole picture; none while waiting or when the pool gives none.
    std::shared_ptr<PixelBuffer> composite(TimePoint now);

private:
    struct Part {
        Rect bounds;
        Size size;
        std::vector<std::uint32_t> pixels;  // opaque BGRA in memory order, size.width per row
        bool hasPicture = false;
        bool damaged = true;
    };

    void layOut();

    std::vector<Rect> bounds_;
    Size maxPixels_;
    TimePoint startedAt_{};
    AllDisplaysLayout layout_;
    std::vector<Part> parts_;
    std::unique_ptr<PixelBufferPool> pool_;
};

}  // namespace vel
