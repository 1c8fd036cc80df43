#pragma once

#include "kit/themes/Theme.hpp"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace vel::tool {

// The type faces of the sheet, loaded from files so every run looks alike.
struct SheetFonts {
    QString sans;
    QString sansBold;
    QString mono;
    QString serif;
};

QColor qColor(const RGBA& colour);

// One look as a simple drawing inside `area` (about 300 by 210): the open
// computer with its keys and pointing surface, the back of its lid with the
// emblem, and its mouse.
void drawLook(QPainter& painter, const QRectF& area, const Theme& theme, const SheetFonts& fonts);

// Flat squares of every colour the look sets, in field order, translucent
// ones over a checkerboard. Returns the height used.
double drawColourStrip(QPainter& painter, const QPointF& topLeft, double width, const Theme& theme);

}  // namespace vel::tool
