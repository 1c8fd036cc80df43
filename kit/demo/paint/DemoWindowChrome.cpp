/*
 * Draws the frame the demo windows share, each function working from the same window rectangle.
 * The body goes first, since it would cover the rest; the title band follows, then the buttons and
 * title that lie on it.
 */
#include "kit/demo/paint/DemoWindowChrome.hpp"

#include "kit/demo/paint/DemoPainter.hpp"

namespace vel {

void fillWindowBody(Canvas& canvas, const QRectF& F, const QColor& body, bool active) {
    canvas.save();
    if (active) {
        canvas.setShadow({0, 24}, 64, grey(0, 0.5));
    } else {
        canvas.setShadow({0, 14}, 40, grey(0, 0.3));
    }
    canvas.setFillColor(body);
    canvas.fill(roundedRect(F, 16));
    canvas.restore();
}

void fillTitleBand(Canvas& canvas, const QRectF& F, double height, const QColor& colour) {
    canvas.save();
    canvas.clip(roundedRect(F, 16));
    canvas.setFillColor(colour);
    canvas.fill(QRectF(F.left(), F.top(), F.width(), height));
    canvas.setFillColor(grey(0, 0.1));
    // The hairline takes the band's last unit: a height of 30 puts it from 29 to 30.
    canvas.fill(QRectF(F.left(), F.top() + height - 1, F.width(), 1));
    canvas.restore();
}

void strokeWindowOutline(Canvas& canvas, const QRectF& F) {
    canvas.save();
    canvas.setStrokeColor(grey(0, 0.22));
    canvas.setLineWidth(1);
    // Moving out by half the line width puts the whole line outside the window, and the radius
    // grows by the same half to stay parallel.
    canvas.stroke(roundedRect(F.adjusted(-0.5, -0.5, 0.5, 0.5), 16.5));
    canvas.restore();
}

void drawWindowTitle(Canvas& canvas, const QRectF& F, const std::string& title, const QColor& colour) {
    if (title.empty()) return;
    using Weight = DemoDesktop::Weight;
    const double w = DemoPainter::textWidth(canvas, title, Weight::semibold, 13);
    DemoPainter::drawText(canvas, title, {F.center().x() - w / 2, F.top() + 20}, Weight::semibold, 13, colour);
}

}  // namespace vel
