// The dock: a glassy panel with the launcher's apps, the downloads stack and
// the trash, and the dots under the running apps.
#include "kit/demo/paint/DemoIconTable.hpp"
#include "kit/demo/paint/DemoPainter.hpp"

namespace vel {
namespace {

// Paints the dock near the bottom of a canvas 900 points high. drawDock and drawDockDots both take
// the panel from dockPanel and the entry count from appIconStyles, so the dots land under their
// icons although the two are painted in separate calls. DemoFrame.cpp keeps drawDock's result as a
// cached layer and calls drawDockDots on top of it in each unlocked frame.
constexpr double panelTop = 820;
constexpr double iconTop = 828;
constexpr double iconSize = 54;
constexpr double iconStep = 64;

// The 156 is the room beside the app icons: 12 of padding at each end, 14 before the downloads
// icon, 54 for it, a gap of 10 and 54 for the trash. Eight entries give 668, so on a canvas 1440
// wide the panel starts at 386.
QRectF dockPanel(double width, std::size_t entries) {
    const double w = iconStep * static_cast<double>(entries) + 156;
    return {(width - w) / 2, panelTop, w, 72};
}

}  // namespace

void DemoPainter::drawDock(Canvas& canvas, double width) {
    const auto styles = appIconStyles();
    const auto n = static_cast<double>(styles.size());
    const QRectF P = dockPanel(width, styles.size());
    const auto panel = roundedRect(P, 24);

    canvas.save();
    canvas.setShadow({0, 8}, 24, grey(0, 0.25));
    canvas.setFillColor(grey(1, 0.2));
    canvas.fill(panel);
    // Otherwise the gloss and the outline would cast the panel's shadow again.
    canvas.clearShadow();
    canvas.fill(panel, {{0, P.top()}, {0, P.center().y()}, {{0, grey(1, 0.22)}, {1, grey(1, 0)}}});
    canvas.setStrokeColor(grey(1, 0.4));
    canvas.setLineWidth(1);
    canvas.stroke(roundedRect(P.adjusted(0.5, 0.5, -0.5, -0.5), 23.5));

    const double left = P.left() + 12;
    for (std::size_t i = 0; i < styles.size(); ++i) {
        const auto& style = styles[i];
        drawAppIcon(canvas, rgb(style.top), rgb(style.bottom), style.glyph,
                    {left + iconStep * static_cast<double>(i), iconTop, iconSize, iconSize});
    }
    const double after = left + iconStep * n;
    canvas.setFillColor(grey(1, 0.35));
    canvas.fill(QRectF(after + 2, 832, 1, 46));
    drawAppIcon(canvas, rgb(0x8FD4FF), rgb(0x3E9BE8), 7, {after + 14, iconTop, iconSize, iconSize});
    drawTrashIcon(canvas, {after + 78, iconTop, iconSize, iconSize});
    canvas.restore();
}

void DemoPainter::drawDockDots(Canvas& canvas, double width) {
    const auto entries = appIconStyles().size();
    const QRectF P = dockPanel(width, entries);
    const std::size_t running[2] = {0, DemoDesktop::codeMode ? std::size_t{6} : std::size_t{3}};
    canvas.save();
    canvas.setFillColor(grey(1, 0.85));
    for (const auto i : running) {
        if (i >= entries) continue;
        // 25 plus half the dot's width is 27, the middle of a 54-wide icon.
        canvas.fill(ellipse({P.left() + 12 + iconStep * static_cast<double>(i) + 25, 887, 4, 4}));
    }
    canvas.restore();
}

void DemoPainter::drawTrashIcon(Canvas& canvas, const QRectF& R) {
    const double w = R.width(), h = R.height();
    const double t = R.top() + 0.16 * h, u = R.bottom() - 0.04 * h;
    const auto bin = polyline(
        {{R.left() + 0.18 * w, t}, {R.right() - 0.18 * w, t}, {R.right() - 0.25 * w, u}, {R.left() + 0.25 * w, u}}, true);
    canvas.save();
    canvas.save();
    canvas.setShadow({0, 2.5}, 5, grey(0, 0.3));
    canvas.setFillColor(grey(0.92, 0.55));
    canvas.fill(bin);
    canvas.restore();

    canvas.save();
    canvas.clip(bin);
    canvas.setStrokeColor(grey(0.55, 0.6));
    canvas.setLineWidth(1);
    // Six ribs split the bin's top edge into seven equal parts; each foot lies at 0.8 of its
    // head's distance from the centre line, to follow the taper.
    for (int k = 1; k <= 6; ++k) {
        const double x = R.left() + w * (0.18 + 0.64 * k / 7);
        canvas.stroke(polyline({{x, t}, {R.center().x() + 0.8 * (x - R.center().x()), u}}));
    }
    // Ends the clip before the lid, which is wider than the bin and rises 3 above it.
    canvas.restore();

    canvas.setFillColor(grey(0.97, 0.95));
    canvas.fill(roundedRect({R.left() + 0.14 * w, t - 3, 0.72 * w, 6}, 3));
    canvas.setStrokeColor(grey(1, 0.7));
    canvas.setLineWidth(1);
    canvas.stroke(bin);
    canvas.restore();
}

}  // namespace vel
