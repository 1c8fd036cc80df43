// The painted pictures of the gallery and the desktop: a sky, a sun and two
// hills in one of twelve palettes.
#include "kit/demo/paint/DemoPainter.hpp"

#include <array>

namespace vel {
namespace {

// The sky runs from skyTop down to skyBottom; farHill is painted before nearHill, which overlaps
// it.
struct Palette {
    unsigned skyTop, skyBottom, farHill, nearHill;
};
constexpr std::array<Palette, 12> palettes{{
    {0x3B7BE0, 0xFFC38A, 0x5B5FA8, 0x2E3A6E}, {0x7FC9FF, 0xE6F6FF, 0x5EA36B, 0x2F6B3D},
    {0xFF9E6B, 0xFFE0A3, 0xB45A6E, 0x5C2E4E}, {0x1E2A5A, 0x6D5BFF, 0x2B3278, 0x141A3D},
    {0x9ED8F0, 0xF2FBFF, 0x8FB7C9, 0x4E7E94}, {0xFF7A9C, 0xFFD38A, 0x8E4A7A, 0x4A2648},
    {0x4FB3E8, 0xD6F1FF, 0x3C8C9E, 0x1D5566}, {0xF5B26B, 0xFFE9C2, 0xC27B4A, 0x7A4429},
    {0x6A8DFF, 0xC8D4FF, 0x5866B8, 0x2C3577}, {0x2FC6D6, 0xC9FBFF, 0x2A8C8F, 0x14595C},
    {0xB89CFF, 0xFFD6F0, 0x7A63C2, 0x3F2F7A}, {0x5AC8FA, 0xFFF0C2, 0x6E9E4A, 0x3A5E25},
}};

}  // namespace

// A negative index is drawn as picture 0. The palette repeats every 12 pictures, the sun's place
// every 3 and the hill height every 2, so picture 12 looks the same as picture 0.
void DemoPainter::drawPhoto(Canvas& canvas, int index, const QRectF& R) {
    const int n = index < 0 ? 0 : index;
    const auto& palette = palettes[static_cast<std::size_t>(n % 12)];
    const double w = R.width(), h = R.height();
    canvas.save();
    // The gradient call takes no rectangle, so this clip is what bounds the sky.
    canvas.clip(R);
    canvas.drawLinearGradient({{0, R.top()}, {0, R.top() + 0.7 * h}, {{0, rgb(palette.skyTop)}, {1, rgb(palette.skyBottom)}}});
    const double sun = 0.16 * h;
    // The sun stands at a quarter, a half or three quarters of the width: index 4 gives 4 % 3 = 1,
    // so the half.
    const QPointF centre(R.left() + w * (0.25 + 0.25 * (n % 3)), R.top() + 0.42 * h);
    canvas.setFillColor(grey(1, 0.85));
    canvas.fill(ellipse({centre.x() - sun / 2, centre.y() - sun / 2, sun, sun}));
    const double k = 0.22 + 0.1 * (n % 2);
    const std::pair<double, unsigned> hills[] = {{0.55, palette.farHill}, {0.72, palette.nearHill}};
    for (const auto& [height, colour] : hills) {
        const double b = R.top() + height * h;
        QPainterPath hill;
        hill.moveTo(R.left(), b);
        // The first control point lifts the edge by k and the second pulls it down. For a far hill
        // with h = 100 and an even index, the edge starts 55 down, has controls at 33 and 67, and
        // ends at 49.
        hill.cubicTo({R.left() + 0.3 * w, b - k * h}, {R.left() + 0.65 * w, b + 0.12 * h}, {R.right(), b - 0.06 * h});
        hill.lineTo(R.right(), R.bottom());
        hill.lineTo(R.left(), R.bottom());
        hill.closeSubpath();
        canvas.setFillColor(rgb(colour));
        canvas.fill(hill);
    }
    canvas.restore();
}

}  // namespace vel
