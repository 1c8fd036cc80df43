// The Writer window's toolbar: style pop-ups, B I U and the alignments.
#include "kit/demo/paint/DemoPainter.hpp"

#include <array>
#include <utility>

namespace vel {
namespace {

// Labels with their widths in points, drawn from left to right.
constexpr std::array<std::pair<const char*, double>, 4> popUps{{{"Body", 70}, {"SF Pro", 96}, {"Regular", 84}, {"26", 46}}};
// The width of one button, shared by the group background, the letters and the bars so that they
// line up.
constexpr double cell = 28;

void drawPopUp(Canvas& canvas, double x, double y0, const char* label, double width) {
    using Weight = DemoDesktop::Weight;
    const QRectF r(x, y0, width, 22);
    canvas.setFillColor(grey(1));
    canvas.fill(roundedRect(r, 6));
    canvas.setStrokeColor(grey(0, 0.14));
    canvas.setLineWidth(1);
    // The half-unit inset keeps the one-unit border within the filled shape.
    canvas.stroke(roundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6));
    DemoPainter::drawText(canvas, label, {x + 9, y0 + 15.5}, Weight::regular, 12, grey(0.15));
    // The arrows' centre: 11 points in from the right edge, and halfway down the 22-point height.
    const double xc = x + width - 11, m = y0 + 11;
    canvas.setStrokeColor(grey(0.35));
    canvas.setLineWidth(1.2);
    canvas.stroke(polyline({{xc - 3, m - 2}, {xc, m - 5}, {xc + 3, m - 2}}));
    canvas.stroke(polyline({{xc - 3, m + 2}, {xc, m + 5}, {xc + 3, m + 2}}));
}

// Only the background, so it must be drawn before the buttons that lie on it.
void drawGroup(Canvas& canvas, double x, double y0, int buttons) {
    canvas.setFillColor(grey(0, 0.06));
    canvas.fill(roundedRect({x, y0, cell * buttons, 22}, 6));
}

void drawStyleButtons(Canvas& canvas, double x, double y0) {
    using Weight = DemoDesktop::Weight;
    const char* letters[] = {"B", "I", "U"};
    for (int j = 0; j < 3; ++j) {
        const double mid = x + cell * j + cell / 2;
        const auto weight = j == 0 ? Weight::bold : Weight::regular;
        const double w = DemoPainter::textWidth(canvas, letters[j], weight, 13);
        DemoPainter::drawText(canvas, letters[j], {mid - w / 2, y0 + 16}, weight, 13, grey(0.2));
        if (j == 2) {
            canvas.setFillColor(grey(0.2));
            // The underline is a bar as wide as the measured letter, not a font attribute.
            canvas.fill(QRectF(mid - w / 2, y0 + 17.5, w, 1));
        }
    }
}

// Each button is four bars around its middle, the first and third 13 wide. The others are 9 wide
// and start where the alignment puts them: -4.5 centres them, and -2.5 makes them end at 6.5,
// level with the long bars' right end. In the justified button all four are long.
void drawAlignmentButtons(Canvas& canvas, double x, double y0) {
    // Left, centre, right and justified; the first is chosen.
    constexpr double shortStarts[] = {-6.5, -4.5, -2.5, -6.5};
    canvas.setFillColor(grey(1));
    // The white plate, inset by 2, marks the chosen button and has to be down before the bars.
    canvas.fill(roundedRect(QRectF(x, y0, cell, 22).adjusted(2, 2, -2, -2), 4));
    canvas.setFillColor(grey(0.25));
    for (int j = 0; j < 4; ++j) {
        const double mid = x + cell * j + cell / 2;
        const double bars[] = {5.5, 8.9, 12.3, 15.7};
        for (int b = 0; b < 4; ++b) {
            const bool longBar = b % 2 == 0 || j == 3;
            const double start = b % 2 == 0 ? -6.5 : shortStarts[j];
            canvas.fill(QRectF(mid + start, y0 + bars[b], longBar ? 13 : 9, 1.4));
        }
    }
}

}  // namespace

// x moves along as each piece is drawn. The last group ends 560 points from the band's left edge,
// so with the 12-point inset a band narrower than 572 cuts off the right end instead of letting it
// spill out.
void DemoPainter::drawWriterToolbar(Canvas& canvas, const QRectF& B) {
    canvas.save();
    canvas.clip(B.adjusted(12, 0, -12, 0));
    // Centres the 22-point controls: a band 40 high leaves 9 above and below.
    const double y0 = B.center().y() - 11;
    double x = B.left() + 18;
    for (const auto& [label, width] : popUps) {
        drawPopUp(canvas, x, y0, label, width);
        x += width + 8;
    }
    // This adds to the 8 already left after the last pop-up, making a gap of 16 before the style
    // buttons.
    x += 8;
    drawGroup(canvas, x, y0, 3);
    drawStyleButtons(canvas, x, y0);
    x += cell * 3 + 10;
    drawGroup(canvas, x, y0, 4);
    drawAlignmentButtons(canvas, x, y0);
    canvas.restore();
}

}  // namespace vel
