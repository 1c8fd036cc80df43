// Pieces every window borrows: the window buttons, the caret locator and the
// pointer.
#include "kit/demo/paint/DemoPainter.hpp"

#include <QTextLine>

#include <array>
#include <cmath>

namespace vel {
namespace {

constexpr std::array<unsigned, 3> activeButtons{0xFF5F57, 0xFEBC2E, 0x28C840};
constexpr unsigned inactiveButton = 0xD3D3D6;

// The tip is the origin, so scaling leaves it in place and it lands exactly on the requested
// point.
constexpr std::array<QPointF, 7> pointerOutline{
    QPointF(0, 0), QPointF(0, 22), QPointF(5.2, 17), QPointF(9, 25.5), QPointF(12.6, 24), QPointF(8.9, 15.8), QPointF(15.8, 15.8),
};
constexpr double pointerScale = 1.15;

}  // namespace

// One full blink takes 2 / 1.9, about 1.05 s: t = 0.5 gives 0.95, cut to 0, so on; t = 0.6 gives
// 1.14, cut to 1, so off. For an infinite or NaN time fmod yields NaN, which equals nothing.
bool blinkPhaseOn(double t) { return std::fmod(std::trunc(1.9 * t), 2.0) == 0; }

// A negative age, with the edit later than the clock, counts as solid.
bool caretShown(double age) { return age < 0.6 || blinkPhaseOn(age); }

void DemoPainter::drawWindowButtons(Canvas& canvas, bool active, QPointF at) {
    canvas.save();
    canvas.setLineWidth(0.8);
    canvas.setStrokeColor(grey(0, active ? 0.14 : 0.08));
    for (std::size_t k = 0; k < 3; ++k) {
        const QPointF c(at.x() + 21.0 * static_cast<double>(k), at.y());
        canvas.setFillColor(rgb(active ? activeButtons[k] : inactiveButton));
        canvas.fill(ellipse({c.x() - 6.5, c.y() - 6.5, 13, 13}));
        // Radius 6.1 plus half of the 0.8 line width is 6.5, so the ring ends exactly at the
        // disc's edge.
        canvas.stroke(ellipse({c.x() - 6.1, c.y() - 6.1, 12.2, 12.2}));
    }
    canvas.restore();
}

// drawTextWindow passes the text's height as frameHeight and turns the result back into a downward
// position. With a height of 60 and a last line at 30 with ascent 24, y is 6.
QPointF DemoPainter::caretPosition(const QTextLayout& layout, double frameHeight, double emptyLineY) {
    if (layout.lineCount() == 0) return {0, emptyLineY};
    const auto line = layout.lineAt(layout.lineCount() - 1);
    const double x = line.cursorToX(line.textStart() + line.textLength());
    return {x, frameHeight - (line.y() + line.ascent())};
}

void DemoPainter::drawPointer(Canvas& canvas, QPointF at) {
    std::vector<QPointF> points;
    for (const auto& p : pointerOutline) points.push_back(at + pointerScale * p);
    const auto arrow = polyline(points, true);
    canvas.save();
    canvas.setShadow({0, 2}, 4, grey(0, 0.35));
    canvas.setFillColor(grey(0));
    canvas.fill(arrow);
    // The shadow belongs to the fill alone; left on, the white outline would cast one too.
    canvas.clearShadow();
    canvas.setStrokeColor(grey(1));
    canvas.setLineWidth(1.6);
    canvas.setLineJoin(Qt::RoundJoin);
    canvas.stroke(arrow);
    canvas.restore();
}

}  // namespace vel
