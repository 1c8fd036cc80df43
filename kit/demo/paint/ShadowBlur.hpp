#pragma once

#include <QColor>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

namespace vel {

// Blurs the alpha of `mask` (ARGB32 premultiplied) with a Gaussian of
// standard deviation `sigma` pixels, approximated by three box passes, and
// returns an image of `colour` at that alpha. Zero outside the mask.
QImage blurredShadow(const QImage& mask, double sigma, const QColor& colour);

// Blurred shadows kept between frames: a window's costs the most of a frame
// to make, and most shadows (the menu bar's ink, a resting window) stay the
// same from one frame to the next. Kept by a key of the shape, the blur and
// the colour; the least recently used go once the images together pass a
// byte budget.
//
// Thread: the painting thread. Lifetime: the desktop's (its layer cache
// holds one). Failures: none.
class ShadowCache {
public:
    explicit ShadowCache(std::size_t budgetBytes = 96u << 20) : budget_(budgetBytes) {}

    // The image kept for `key`, or a null image.
    QImage find(std::uint64_t key);
    void insert(std::uint64_t key, const QImage& image);
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::uint64_t key;
        QImage image;
    };
    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<std::uint64_t, std::list<Entry>::iterator> index_;
};

}  // namespace vel
