// App icons: a rounded superellipse with a gradient, a gloss and a glyph;
// the same drawing serves the dock and the phone's launcher.
#include "kit/demo/paint/DemoIconTable.hpp"
#include "kit/demo/paint/DemoPainter.hpp"
#include "kit/demo/paint/PainterCanvas.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace vel {
namespace {

// Steps of 5 degrees; as 72 divides by four, points fall on the middle of each side and the
// outline reaches the rectangle's full width and height.
constexpr int shapeSegments = 72;
constexpr double launcherCanvas = 64;

// A ray of a sun or gear: from radius r0 to r1 at k x 45 degrees.
QPainterPath ray(QPointF c, int k, double r0, double r1) {
    // With y down, k = 0 points right and k = 2 points down.
    const double angle = k * std::numbers::pi / 4;
    const QPointF d(std::cos(angle), std::sin(angle));
    return polyline({c + r0 * d, c + r1 * d});
}

// Lengths are fractions of s, the icon's width, measured from the centre c, so a glyph scales with
// its icon. Ink colour, round caps and joins and the shadow come from drawAppIcon; only line
// widths, and the prompt's colour, are set here.
void drawGlyph(Canvas& canvas, int glyph, QPointF c, double s) {
    const double x = c.x(), y = c.y();
    const auto line = [&](double width) { canvas.setLineWidth(width * s); };
    line(0.07);
    switch (glyph) {
        case 0: {  // page and pen
            const QRectF page(x - 0.2 * s, y - 0.25 * s, 0.34 * s, 0.46 * s);
            line(0.055);
            canvas.stroke(roundedRect(page, 0.05 * s));
            const double left = page.left() + 0.07 * s;
            // Each pair is the distance below the page's top and the inset from its right edge.
            // With s = 100 the first two lines are 34 - 7 - 7 = 20 long and the third 13, which
            // keeps it clear of the pen crossing there.
            constexpr std::pair<double, double> lines[] = {{0.12, 0.07}, {0.22, 0.07}, {0.32, 0.14}};
            for (const auto& [down, inset] : lines)
                canvas.stroke(polyline({{left, page.top() + down * s}, {page.right() - inset * s, page.top() + down * s}}));
            line(0.075);
            canvas.stroke(polyline({{x + 0.25 * s, y - 0.14 * s}, {x + 0.05 * s, y + 0.16 * s}}));
            break;
        }
        case 1:  // sun
            canvas.fill(ellipse({x - 0.13 * s, y - 0.13 * s, 0.26 * s, 0.26 * s}));
            // The rays start 0.2 s out and their round caps reach back 0.035 s, which still leaves
            // a gap around the disc of radius 0.13 s.
            for (int k = 0; k < 8; ++k) canvas.stroke(ray(c, k, 0.2 * s, 0.28 * s));
            break;
        case 2:  // speech bubble
            canvas.fill(roundedRect({x - 0.26 * s, y - 0.2 * s, 0.52 * s, 0.36 * s}, 0.16 * s));
            // The tail's two upper corners lie above the bubble's lower edge at y + 0.16 s, so the
            // two fills overlap and read as one shape.
            canvas.fill(polyline({{x - 0.12 * s, y + 0.12 * s}, {x - 0.2 * s, y + 0.25 * s}, {x + 0.02 * s, y + 0.14 * s}}, true));
            break;
        case 3:  // picture
            canvas.fill(polyline({{x - 0.26 * s, y + 0.18 * s},
                                  {x - 0.06 * s, y - 0.1 * s},
                                  {x + 0.06 * s, y + 0.04 * s},
                                  {x + 0.14 * s, y - 0.04 * s},
                                  {x + 0.26 * s, y + 0.18 * s}},
                                 true));
            canvas.fill(ellipse({x + 0.08 * s, y - 0.24 * s, 0.12 * s, 0.12 * s}));
            break;
        case 4:  // notes
            canvas.fill(ellipse({x - 0.2 * s, y + 0.06 * s, 0.16 * s, 0.13 * s}));
            canvas.fill(ellipse({x + 0.06 * s, y + 0.02 * s, 0.16 * s, 0.13 * s}));
            // Stem, beam and stem are one stroke. The stems stand 0.01 s inside the right edges of
            // the two heads, so they join them.
            canvas.stroke(polyline({{x - 0.05 * s, y + 0.12 * s},
                                    {x - 0.05 * s, y - 0.2 * s},
                                    {x + 0.21 * s, y - 0.25 * s},
                                    {x + 0.21 * s, y + 0.08 * s}}));
            break;
        case 5:  // gear
            line(0.08);
            canvas.stroke(ellipse({x - 0.15 * s, y - 0.15 * s, 0.3 * s, 0.3 * s}));
            line(0.09);
            // The ring's outer edge is at 0.15 + 0.04 = 0.19 s. The teeth start at 0.21 s, but
            // their round caps reach back 0.045 s to 0.165 s, so the teeth join the ring; with
            // flat caps they would float.
            for (int k = 0; k < 8; ++k) canvas.stroke(ray(c, k, 0.21 * s, 0.28 * s));
            break;
        case 6:  // prompt, in its own green
            // This replaces the ink only until drawAppIcon restores the canvas state.
            canvas.setStrokeColor(rgb(0x9CF29C));
            canvas.stroke(polyline({{x - 0.22 * s, y - 0.12 * s}, {x - 0.08 * s, y}, {x - 0.22 * s, y + 0.12 * s}}));
            canvas.stroke(polyline({{x - 0.01 * s, y + 0.13 * s}, {x + 0.2 * s, y + 0.13 * s}}));
            break;
        case 8:
            DemoPainter::drawCodeGlyph(canvas, c, s);
            break;
        default:  // 7 and any other number: download
            line(0.08);
            canvas.stroke(polyline({{x, y - 0.24 * s}, {x, y + 0.08 * s}}));
            canvas.stroke(polyline({{x - 0.13 * s, y - 0.05 * s}, {x, y + 0.08 * s}, {x + 0.13 * s, y - 0.05 * s}}));
            canvas.stroke(polyline(
                {{x - 0.24 * s, y + 0.08 * s}, {x - 0.24 * s, y + 0.22 * s}, {x + 0.24 * s, y + 0.22 * s}, {x + 0.24 * s, y + 0.08 * s}}));
            break;
    }
}

}  // namespace

// The position in this list ties a style to an app: launcherIcon uses an app's index in
// launcherApps() as the index here, so both lists must keep the same order.
std::vector<AppIconStyle> appIconStyles() {
    std::vector<AppIconStyle> styles{
        {0x6CC6FF, 0x2F6BFF, 0}, {0xFFD15C, 0xFF8A3D, 1}, {0x7CE495, 0x1FAE6B, 2}, {0xFF8FB6, 0xE0356B, 3},
        {0xFF6B7F, 0xE8264A, 4}, {0xE9EAEE, 0xA9ACB5, 5}, {0x4A4A4E, 0x151517, 6},
    };
    // Only the first slot changes in code mode. The flag is read on each call, so a list kept from
    // an earlier call does not follow a later switch.
    if (DemoDesktop::codeMode) styles.front() = {0x5AA9FF, 0x1C3F9E, 8};
    return styles;
}

// Traces |x/a|^5 + |y/b|^5 = 1, since the exponent 0.4 is 2/5. At 45 degrees cos is 0.707 and
// 0.707^0.4 is about 0.87, so the corner reaches 87% of the half width where an ellipse reaches
// 71%.
QPainterPath DemoPainter::iconShape(const QRectF& rect) {
    const double a = rect.width() / 2, b = rect.height() / 2;
    const QPointF c = rect.center();
    // The power is taken of the absolute value and the sign put back after, because std::pow of a
    // negative base with a fractional exponent is NaN.
    const auto sign = [](double v) { return v < 0 ? -1.0 : 1.0; };
    std::vector<QPointF> points;
    for (int i = 0; i <= shapeSegments; ++i) {
        const double t = 2 * std::numbers::pi * i / shapeSegments;
        const double ct = std::cos(t), st = std::sin(t);
        points.emplace_back(c.x() + a * sign(ct) * std::pow(std::abs(ct), 0.4), c.y() + b * sign(st) * std::pow(std::abs(st), 0.4));
    }
    return polyline(points, true);
}

// Sets only the line width; colour, caps and joins are whatever the caller has set on the canvas.
void DemoPainter::drawCodeGlyph(Canvas& canvas, QPointF centre, double s) {
    const double x = centre.x(), y = centre.y();
    canvas.setLineWidth(0.075 * s);
    canvas.stroke(polyline({{x - 0.13 * s, y - 0.16 * s}, {x - 0.27 * s, y}, {x - 0.13 * s, y + 0.16 * s}}));
    canvas.stroke(polyline({{x + 0.13 * s, y - 0.16 * s}, {x + 0.27 * s, y}, {x + 0.13 * s, y + 0.16 * s}}));
    canvas.stroke(polyline({{x + 0.05 * s, y - 0.22 * s}, {x - 0.05 * s, y + 0.22 * s}}));
}

// Draws from back to front: a solid shape that casts the shadow, the gradient, the gloss, the rim
// and then the glyph. Everything happens between save and restore, so the caller's state comes
// back unchanged.
void DemoPainter::drawAppIcon(Canvas& canvas, const QColor& top, const QColor& bottom, int glyph, const QRectF& rect) {
    const auto shape = iconShape(rect);
    const double s = rect.width();
    const QPointF c = rect.center();
    canvas.save();
    canvas.setShadow({0, 2.5}, 5, grey(0, 0.32));
    canvas.setFillColor(bottom);
    canvas.fill(shape);
    // The shadow must go before the next fills of the same shape, or each of them would cast it
    // again.
    canvas.clearShadow();
    canvas.fill(shape, {{c.x(), rect.top()}, {c.x(), rect.bottom()}, {{0, top}, {1, bottom}}});
    // The gloss fades out at the centre. The gradient continues with its end colour, which is
    // fully transparent, so the lower half is untouched.
    canvas.fill(shape, {{c.x(), rect.top()}, {c.x(), c.y()}, {{0, grey(1, 0.28)}, {1, grey(1, 0)}}});
    canvas.setStrokeColor(grey(1, 0.25));
    canvas.setLineWidth(0.8);
    canvas.stroke(shape);

    // Light glyphs cast a faint shadow; the gear on its light icon is dark.
    const QColor ink = glyph == 5 ? grey(0.32, 0.95) : grey(1, 0.96);
    if (glyph != 5) canvas.setShadow({0, 1}, 2, grey(0, 0.18));
    canvas.setStrokeColor(ink);
    canvas.setFillColor(ink);
    canvas.setLineCap(Qt::RoundCap);
    canvas.setLineJoin(Qt::RoundJoin);
    drawGlyph(canvas, glyph, c, s);
    canvas.restore();
}

// Gives nothing when the id is unknown, the app's index has no style, the size is not positive or
// the image cannot be allocated.
std::optional<QImage> DemoPainter::launcherIcon(const std::string& id, int pixels) {
    const auto apps = DemoDesktop::launcherApps();
    const auto styles = appIconStyles();
    const auto found = std::find_if(apps.begin(), apps.end(), [&](const MacApp& app) { return app.id == id; });
    if (found == apps.end()) return std::nullopt;
    const auto index = static_cast<std::size_t>(found - apps.begin());
    if (index >= styles.size() || pixels <= 0) return std::nullopt;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    // 2835 dots per metre is about 72 per inch, so one point is one pixel whatever the screen's
    // own density.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    // A new QImage holds uninitialised pixels, so it is cleared before anything is blended onto
    // it.
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is returned.
        QPainter painter(&image);
        PainterCanvas canvas(painter);
        // Drawing is laid out on 64 units: the 54-unit icon has a margin of 5 on each side for its
        // shadow. At 128 pixels the scale is 2 and the icon spans pixels 10 to 118.
        canvas.scale(pixels / launcherCanvas, pixels / launcherCanvas);
        const auto& style = styles[index];
        drawAppIcon(canvas, rgb(style.top), rgb(style.bottom), style.glyph, {5, 5, 54, 54});
    }
    return image;
}

}  // namespace vel
