#pragma once

#include "kit/demo/paint/Canvas.hpp"

namespace vel {

// The body every demo window shares: a rounded rectangle of radius 16 in
// `body`, with the shadow of an active window (0, 24, blur 64, black 0.5) or
// of one behind (0, 14, blur 40, black 0.3).
void fillWindowBody(Canvas& canvas, const QRectF& frame, const QColor& body, bool active);
// The title band of `height` across the window's top, clipped to its shape,
// with a hairline along its bottom.
void fillTitleBand(Canvas& canvas, const QRectF& frame, double height, const QColor& colour);
// The thin outline just outside a window.
void strokeWindowOutline(Canvas& canvas, const QRectF& frame);
// A title centred on the window's middle at its baseline.
void drawWindowTitle(Canvas& canvas, const QRectF& frame, const std::string& title, const QColor& colour);

}  // namespace vel
