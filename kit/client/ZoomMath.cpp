/*
 * Works out where a picture lies in a view, fitted or magnified. Everything but detail builds on
 * fitRect: streamRect scales its result and places each axis separately, while visible and
 * fillScale compare its size with the view.
 */
#include "kit/client/ZoomMath.hpp"

#include <algorithm>

namespace vel::ZoomMath {
namespace {

// Written as "not greater than 0" so that a NaN side counts as empty.
bool notPositive(double v) {
    return !(v > 0);
}

// One axis of a magnified picture of length `zoomed` in a view of `length`.
double place(double zoomed, double length, double center) {
    if (zoomed <= length) return (length - zoomed) / 2;
    // Puts the centre in the middle, then clamps. For a zoomed length of 800 in a view of 400, a
    // centre of 0.5 gives -200, 0.1 would give 120 and becomes 0, and 0.9 would give -520 and
    // becomes -400.
    return std::min(0.0, std::max(length - zoomed, length / 2 - center * zoomed));
}

}  // namespace

Rect fitRect(Size s, Size v) {
    if (notPositive(s.width) || notPositive(s.height) || notPositive(v.width) || notPositive(v.height))
        return {0, 0, v.width, v.height};
    // The smaller ratio lets both sides fit: 1600 by 1000 in 400 by 800 gives 400 by 250.
    const double k = std::min(v.width / s.width, v.height / s.height);
    const double width = s.width * k, height = s.height * k;
    return {(v.width - width) / 2, (v.height - height) / 2, width, height};
}

Rect streamRect(Size s, Size v, double scale, Point center) {
    const auto f = fitRect(s, v);
    const double zw = f.width * scale, zh = f.height * scale;
    return {place(zw, v.width, center.x), place(zh, v.height, center.y), zw, zh};
}

Size visible(Size s, Size v, double scale) {
    const auto f = fitRect(s, v);
    if (notPositive(f.width) || notPositive(f.height)) return {1, 1};
    return {std::min(v.width / (f.width * scale), 1.0), std::min(v.height / (f.height * scale), 1.0)};
}

std::optional<double> fillScale(Size s, Size v) {
    if (!(s.width > 0) || !(s.height > 0)) return std::nullopt;
    const double aspect = s.width / s.height;
    if (!(aspect > 2.1 || aspect < 0.8)) return std::nullopt;
    const auto f = fitRect(s, v);
    if (notPositive(f.width) || notPositive(f.height)) return std::nullopt;
    // The larger ratio covers both sides: 2400 by 1000 in 400 by 800 is fitted at about 167 high
    // and would need 4.8, so the result is capped at 4.
    const double k = std::max(v.width / f.width, v.height / f.height);
    if (k > 1.3) return std::min(k, maxScale);
    return std::nullopt;
}

double detail(double scale) {
    // A scale of 1.54 stays at 1.5, while 1.56 moves on to 2.
    for (double step : {1.0, 1.5, 2.0, 3.0, 4.0})
        if (step >= scale - 0.05) return step;
    return 4.0;
}

}  // namespace vel::ZoomMath
