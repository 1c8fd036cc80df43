#pragma once

#include "kit/base/Geometry.hpp"

#include <optional>

// Where the Mac's picture sits in the phone's view, fitted and magnified:
// pure arithmetic for the view on the phone app's main thread. Sizes that
// are zero, negative or not a number take the fallbacks named below; nothing
// fails.
namespace vel::ZoomMath {

inline constexpr double maxScale = 4.0;

// The picture of `stream`'s shape fitted into a view of size `view`, centred.
// With any side not greater than 0: the whole view.
Rect fitRect(Size stream, Size view);

// The picture magnified by `scale`, placed so that `center` (fractions of the
// picture, 0.5/0.5 the middle) sits in the middle of the view, except that an
// edge never moves inside the view; an axis smaller than the view is centred.
Rect streamRect(Size stream, Size view, double scale, Point center);

// The fraction of the picture's width and height the view shows (1, 1 when
// nothing is fitted).
Size visible(Size stream, Size view, double scale);

// A starting scale for a very wide (aspect above 2.1) or tall (below 0.8)
// picture: the scale that fills the view, at most `maxScale`, when above 1.3.
std::optional<double> fillScale(Size stream, Size view);

// The level of detail for a zoom scale: 1, 1.5, 2, 3 or 4, keeping a step
// until the scale passes it by more than 0.05.
double detail(double scale);

}  // namespace vel::ZoomMath
