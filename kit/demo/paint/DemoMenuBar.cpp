// The menu bar: its titles, the clock and the status icons, ink over the
// wallpaper and windows with no bar of its own.
#include "kit/base/VelText.hpp"
#include "kit/demo/paint/DemoDates.hpp"
#include "kit/demo/paint/DemoPainter.hpp"

#include <cmath>
#include <numbers>
#include <vector>

namespace vel {
namespace {

// Lays out the menu bar from both ends: titles run rightwards from 22, while the clock is set
// against the right edge and the status icons are placed leftwards from it. menuTitles picks the
// titles from the mode, the desktop and the front window. drawMenuBar sets the shadow that titles,
// clock and icons share, and its save and restore also contain the colours and line widths that
// drawStatusIcons changes.
constexpr double baseline = 18.5;
constexpr double titleSize = 13.5;

// The titles of the front app; the first is the app's name.
std::vector<std::string> menuTitles(const DemoDesktop::State& state) {
    // Only the menus after the first go through translation; the app's name stays as given.
    const auto translated = [](std::string first, std::vector<std::string> rest) {
        std::vector<std::string> out{std::move(first)};
        for (const auto& title : rest) out.push_back(VelText::translate(title));
        return out;
    };
    if (state.space == 1) return translated("Gallery", {"File", "Edit", "Image", "View", "Window", "Help"});
    if (!DemoDesktop::codeMode) return translated("Writer", {"File", "Edit", "Format", "View", "Window", "Help"});
    if (state.front == 0) return {"Code", "File", "Edit", "Selection", "View", "Go", "Run", "Terminal", "Window", "Help"};
    return {"Terminal", "Shell", "Edit", "View", "Window", "Help"};
}

// Approximates the arc by 24 straight pieces. Angles are in radians and y grows downwards, so
// negative ones lie above the centre.
QPainterPath arc(QPointF centre, double radius, double from, double to) {
    constexpr int segments = 24;
    std::vector<QPointF> points;
    for (int i = 0; i <= segments; ++i) {
        const double angle = from + (to - from) * i / segments;
        points.emplace_back(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
    }
    return polyline(points);
}

void drawStatusIcons(Canvas& canvas, double clockLeft) {
    const QColor ink = grey(1, 0.97);
    canvas.setStrokeColor(ink);
    canvas.setFillColor(ink);
    canvas.setLineCap(Qt::RoundCap);

    // Control centre: two switches.
    const double right = clockLeft - 20;
    canvas.setLineWidth(1.3);
    canvas.stroke(roundedRect({right - 17, 7, 17, 6.5}, 3.25));
    canvas.stroke(roundedRect({right - 17, 14, 17, 6.5}, 3.25));
    // Each knob sits 3.25 from its switch's end, the end's own radius; the upper is at the right,
    // the lower at the left.
    canvas.fill(ellipse({right - 3.25 - 2.2, 7 + 3.25 - 2.2, 4.4, 4.4}));
    canvas.fill(ellipse({right - 17 + 3.25 - 2.2, 14 + 3.25 - 2.2, 4.4, 4.4}));

    // Search.
    const double x1 = clockLeft - 57;
    canvas.setLineWidth(1.6);
    canvas.stroke(ellipse({x1 - 13, 7, 9.5, 9.5}));
    canvas.stroke(polyline({{x1 - 4.8, 15.2}, {x1 - 1, 19}}));

    // Wireless.
    const double x2 = x1 - 35;
    const QPointF centre(x2 - 8, 19.5);
    canvas.setLineWidth(1.9);
    // Three arcs round one centre, spanning 0.52 pi about straight up, which is -0.5 pi.
    for (const double radius : {4.0, 8.0, 12.0})
        canvas.stroke(arc(centre, radius, -0.76 * std::numbers::pi, -0.24 * std::numbers::pi));
    canvas.fill(ellipse({x2 - 9.5, 18, 3, 3}));

    // Battery.
    const double x3 = x2 - 61;
    canvas.setStrokeColor(grey(1, 0.6));
    canvas.setLineWidth(1.1);
    canvas.stroke(roundedRect({x3, 7.5, 23, 11.5}, 3.4));
    // A fixed charge: 15.58 is 82 percent of the 19 left inside the outline after a margin of 2 at
    // each end.
    canvas.fill(roundedRect({x3 + 2, 9.5, 15.58, 7.5}, 1.8));
    canvas.setFillColor(grey(1, 0.6));
    canvas.fill(QRectF(x3 + 24.2, 11.25, 1.6, 4));
}

}  // namespace

std::string DemoPainter::clockText() { return formattedNow("EEE d MMM  h:mm a"); }

void DemoPainter::drawMenuBar(Canvas& canvas, double width) {
    const QColor ink = grey(1, 0.97);
    canvas.save();
    canvas.setShadow({0, 0.5}, 3, grey(0, 0.35));
    double x = 22;
    bool first = true;
    for (const auto& title : menuTitles(desk_.state())) {
        const auto weight = first ? Weight::bold : Weight::medium;
        drawText(canvas, title, {x, baseline}, weight, titleSize, ink);
        // Measured in the weight just drawn, since the bold first title is wider than it would be
        // in medium.
        x += textWidth(canvas, title, weight, titleSize) + 21;
        first = false;
    }
    const std::string clock = desk_.clock ? *desk_.clock : clockText();
    // The clock's right end stays 18 from the edge, so a longer text moves its start, and the
    // icons with it, to the left.
    const double clockLeft = width - 18 - textWidth(canvas, clock, Weight::medium, titleSize);
    drawText(canvas, clock, {clockLeft, baseline}, Weight::medium, titleSize, ink);
    drawStatusIcons(canvas, clockLeft);
    canvas.restore();
}

}  // namespace vel
