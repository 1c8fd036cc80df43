/*
 * Makes blurred shadow images and keeps them for reuse. The mask's alpha is copied to floats,
 * averaged by three pairs of row and column passes, and written out as a premultiplied colour. The
 * cache pairs a list in order of use with an index of iterators into it; both must change
 * together, along with the running byte total.
 */
#include "kit/demo/paint/ShadowBlur.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vel {
namespace {

// Widths of three boxes whose repeated average has the Gaussian's variance.
std::array<int, 3> boxWidths(double sigma) {
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = static_cast<int>(std::floor(ideal));
    // Widths are odd so that each box has a centre pixel.
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    // How many boxes take the smaller width for the variances to add up to sigma squared. Sigma 2
    // gives an ideal of 4.12, widths 3 and 5, and 1.5 rounded to 2, so 3, 3, 5.
    const double m = (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const int lowerCount = static_cast<int>(std::lround(m));
    std::array<int, 3> out{};
    for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = i < lowerCount ? lower : upper;
    return out;
}

// One box average along rows, in place; `radius` on each side.
void boxRows(std::vector<float>& a, std::vector<float>& scratch, int w, int h, int radius) {
    // The divisor stays the full width at the edges, so pixels outside count as zero.
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int y = 0; y < h; ++y) {
        float* row = a.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        float sum = 0;
        for (int x = 0; x <= std::min(radius, w - 1); ++x) sum += row[x];
        for (int x = 0; x < w; ++x) {
            // Written aside, because the row's old values are still to be subtracted. With radius
            // 1, the row 0, 9, 0 becomes 3, 3, 3.
            scratch[static_cast<std::size_t>(x)] = sum * scale;
            const int in = x + radius + 1, out = x - radius;
            if (in < w) sum += row[in];
            if (out >= 0) sum -= row[out];
        }
        std::copy(scratch.begin(), scratch.begin() + w, row);
    }
}

// The same down the columns, a whole row at a time so memory is read in order.
void boxColumns(std::vector<float>& a, std::vector<float>& out, int w, int h, int radius) {
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    const auto W = static_cast<std::size_t>(w);
    // One running sum for each column, so the cost does not grow with the radius.
    std::vector<float> sum(W, 0.0f);
    for (int y = 0; y <= std::min(radius, h - 1); ++y)
        for (std::size_t x = 0; x < W; ++x) sum[x] += a[static_cast<std::size_t>(y) * W + x];
    for (int y = 0; y < h; ++y) {
        float* dst = out.data() + static_cast<std::size_t>(y) * W;
        for (std::size_t x = 0; x < W; ++x) dst[x] = sum[x] * scale;
        const int in = y + radius + 1, gone = y - radius;
        if (in < h) {
            const float* row = a.data() + static_cast<std::size_t>(in) * W;
            for (std::size_t x = 0; x < W; ++x) sum[x] += row[x];
        }
        if (gone >= 0) {
            const float* row = a.data() + static_cast<std::size_t>(gone) * W;
            for (std::size_t x = 0; x < W; ++x) sum[x] -= row[x];
        }
    }
    // The result must end up in `a` for the next pass; the old buffer becomes scratch and is fully
    // overwritten.
    a.swap(out);
}

}  // namespace

QImage blurredShadow(const QImage& mask, double sigma, const QColor& colour) {
    const int w = mask.width(), h = mask.height();
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    // An empty mask or a failed allocation gives a null image, returned before its pixels are
    // touched.
    if (out.isNull()) return out;
    std::vector<float> alpha(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
                static_cast<float>(qAlpha(line[x]));
    }
    // Below this the mask is only recoloured.
    if (sigma > 0.3) {
        std::vector<float> scratch(alpha.size());
        std::vector<float> row(static_cast<std::size_t>(w));
        for (int width : boxWidths(sigma)) {
            const int radius = (width - 1) / 2;
            if (radius <= 0) continue;
            boxRows(alpha, row, w, h, radius);
            boxColumns(alpha, scratch, w, h, radius);
        }
    }
    // Premultiplied: every channel is the colour's times the blurred alpha.
    const float a = colour.alphaF() / 255.0f;
    const float r = colour.redF() * 255, g = colour.greenF() * 255, b = colour.blueF() * 255;
    const auto channel = [](float v) { return static_cast<unsigned>(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const float* in = alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int x = 0; x < w; ++x) {
            // Half-opaque black (alpha 128) over a blurred alpha of 100 gives k of 0.197 and a
            // final alpha of 50.
            const float k = in[x] * a;
            line[x] = (channel(255 * k) << 24) | (channel(r * k) << 16) | (channel(g * k) << 8) | channel(b * k);
        }
    }
    return out;
}

QImage ShadowCache::find(std::uint64_t key) {
    const auto found = index_.find(key);
    if (found == index_.end()) return {};
    // Moves the entry to the front without copying it, so the iterator in the index stays valid.
    entries_.splice(entries_.begin(), entries_, found->second);
    return entries_.front().image;
}

void ShadowCache::insert(std::uint64_t key, const QImage& image) {
    const auto bytes = static_cast<std::size_t>(image.sizeInBytes());
    // An image over the whole budget is not kept, and a key already present keeps its image and
    // its place.
    if (bytes > budget_ || index_.count(key)) return;
    entries_.push_front({key, image});
    index_[key] = entries_.begin();
    bytes_ += bytes;
    // Drops from the least recently used end. The new entry is at the front and fits the budget by
    // itself, so it stays.
    while (bytes_ > budget_ && entries_.size() > 1) {
        bytes_ -= static_cast<std::size_t>(entries_.back().image.sizeInBytes());
        index_.erase(entries_.back().key);
        entries_.pop_back();
    }
}

}  // namespace vel
