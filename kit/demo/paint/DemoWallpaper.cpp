// The wallpaper: a night-blue gradient, three soft glows and five ribbons.
#include "kit/demo/paint/DemoPainter.hpp"

#include <array>
#include <cmath>
#include <numbers>

namespace vel {
namespace {

// cx and r are fractions of the canvas width, cy of its height, so a glow stays round whatever the
// proportions.
struct Glow {
    double cx, cy, r;
    unsigned colour;
    double alpha;
};
constexpr std::array glows{
    Glow{0.8, 0.1, 0.7, 0x5A8CFF, 0.5},
    Glow{0.12, 0.02, 0.45, 0x8C6BFF, 0.28},
    Glow{0.45, 0.55, 0.6, 0x2FA8FF, 0.22},
};

// base and amplitude are fractions of the canvas height, measured downwards; phase is in radians.
struct Ribbon {
    double base, amplitude, phase;
    unsigned top, bottom;
};
// Each ribbon is filled down to the bottom edge and covers those before it, so the list must run
// from the highest base line to the lowest.
constexpr std::array ribbons{
    Ribbon{0.40, 0.07, 0.0, 0x2A5FD0, 0x0B1F57},  Ribbon{0.52, 0.075, 1.7, 0x377AE6, 0x0F2868},
    Ribbon{0.64, 0.065, 3.1, 0x4794F2, 0x13327A}, Ribbon{0.76, 0.055, 4.4, 0x5DAEFC, 0x173D8E},
    Ribbon{0.88, 0.045, 5.6, 0x78C3FF, 0x1B4AA3},
};

constexpr int waveSegments = 96;

}  // namespace

// All positions scale with w and h, which lets the same picture be painted at a reduced
// resolution. The width must be above zero, because the wave divides by it.
void DemoPainter::paintWallpaper(Canvas& canvas, double w, double h) {
    canvas.save();
    canvas.clip(QRectF(0, 0, w, h));
    canvas.drawLinearGradient({{0, 0}, {0, h}, {{0, rgb(0x060D29)}, {0.5, rgb(0x0D2463)}, {1, rgb(0x173F94)}}});
    for (const auto& glow : glows) {
        // The outer stop is the same colour at alpha 0, so a glow fades out without a visible rim.
        canvas.drawRadialGradient({QPointF(glow.cx * w, glow.cy * h),
                                   0,
                                   glow.r * w,
                                   {{0, rgb(glow.colour, glow.alpha)}, {1, rgb(glow.colour, 0)}}});
    }
    for (const auto& ribbon : ribbons) {
        std::vector<QPointF> wave;
        for (int i = 0; i <= waveSegments; ++i) {
            const double x = i * w / waveSegments;
            const double u = x / w * std::numbers::pi;
            // Two sines of different frequency are added, the second at 0.4 of the amplitude, so
            // the wave never strays more than 1.4 amplitudes from its base.
            const double y = (ribbon.base + ribbon.amplitude * std::sin(1.6 * u + ribbon.phase) +
                              0.4 * ribbon.amplitude * std::sin(3.3 * u + 1.3 * ribbon.phase)) *
                             h;
            wave.emplace_back(x, y);
        }
        // The fill needs the two bottom corners, but the strokes below must follow the wave alone,
        // so the corners go into a copy.
        auto below = wave;
        below.emplace_back(w, h);
        below.emplace_back(0, h);
        // The highest point a crest could reach, where the gradient starts: 0.40 - 1.4 x 0.07 =
        // 0.302 of the height for the first ribbon.
        const double y0 = (ribbon.base - 1.4 * ribbon.amplitude) * h;
        canvas.fill(polyline(below, true), {{0, y0}, {0, y0 + 0.38 * h}, {{0, rgb(ribbon.top)}, {1, rgb(ribbon.bottom)}}});
        const auto line = polyline(wave);
        canvas.setLineJoin(Qt::RoundJoin);
        canvas.setStrokeColor(grey(1, 0.05));
        canvas.setLineWidth(0.022 * h);
        canvas.stroke(line);
        canvas.setStrokeColor(grey(1, 0.2));
        // The floor of one unit takes effect on canvases less than about 286 high.
        canvas.setLineWidth(std::max(0.0035 * h, 1.0));
        canvas.stroke(line);
    }
    canvas.restore();
}

}  // namespace vel
