// One frame of the demo desktop: the scenes in their order, the desktop
// slide and the dimming.
#include "kit/demo/paint/DemoFonts.hpp"
#include "kit/demo/paint/DemoPainter.hpp"
#include "kit/demo/paint/PainterCanvas.hpp"
#include "kit/demo/paint/ShadowBlur.hpp"

#include <algorithm>
#include <cmath>

namespace vel {
namespace {

// Composes a frame on a logical canvas 900 points high, back to front: wallpaper, desktop icons,
// windows or gallery, menu bar, dock, indicators, pointer and dimming. The image and painter
// overloads of render lead to the Canvas one, which first gives the desk its size and then reads
// its time and state. Layers that look the same from frame to frame, and the blurred shadows, are
// kept in the desk's layer cache; the rest is painted anew.
constexpr double canvasHeight = 900;
constexpr double slideSeconds = 0.42;

}  // namespace

// The width follows the bitmap's shape but never drops below 900: 2880 by 1800 gives 1440, while
// 600 by 900 gives 900, wider than the bitmap shows. A height under 1 counts as 1, which avoids
// dividing by zero.
double demoLogicalWidth(Size pixelSize) {
    if (pixelSize.height < 1) return std::max(canvasHeight, canvasHeight * pixelSize.width);
    return std::max(canvasHeight, canvasHeight * pixelSize.width / pixelSize.height);
}

// Made on first use and owned by the desk's layer cache, so the reference is good only while that
// slot keeps it.
ShadowCache& DemoPainter::shadows() {
    auto& slot = desk_.layerCache().shadows;
    if (!slot) slot = std::make_shared<ShadowCache>();
    return *std::static_pointer_cast<ShadowCache>(slot);
}

QFont DemoPainter::font(const Canvas& canvas, Weight weight, double size) {
    return canvas.font(demoFontFamilies().sans, weight == Weight::semibold || weight == Weight::bold, size);
}

QFont DemoPainter::codeFont(const Canvas& canvas, bool bold, double size) {
    return canvas.font(demoFontFamilies().mono, bold, size);
}

double DemoPainter::textWidth(const Canvas& canvas, const std::string& text, Weight weight, double size) {
    return canvas.textWidth(QString::fromStdString(text), font(canvas, weight, size));
}

void DemoPainter::drawText(Canvas& canvas, const std::string& text, QPointF at, Weight weight, double size,
                           const QColor& colour) {
    canvas.drawText(QString::fromStdString(text), at, font(canvas, weight, size), colour);
}

void DemoPainter::render(QImage& image) {
    if (image.isNull()) return;
    QPainter painter(&image);
    render(painter, Size{static_cast<double>(image.width()), static_cast<double>(image.height())});
}

void DemoPainter::render(QPainter& painter, Size pixelSize) {
    PainterCanvas canvas(painter, &shadows());
    render(canvas, pixelSize);
}

void DemoPainter::render(Canvas& canvas, Size pixelSize) {
    // A size that is not finite never reaches the desk; a zero or negative one does, but nothing
    // is painted for it.
    if (!std::isfinite(pixelSize.width) || !std::isfinite(pixelSize.height)) return;
    desk_.resize(pixelSize);
    if (!(pixelSize.width > 0) || !(pixelSize.height > 0)) return;
    const double t = desk_.time();
    const double W = demoLogicalWidth(pixelSize);
    const double s = pixelSize.height / canvasHeight;
    const QRectF whole(0, 0, W, canvasHeight);
    const auto& state = desk_.state();
    auto& layers = desk_.layerCache();

    canvas.save();
    canvas.scale(s, s);
    if (const auto wallpaper = wallpaperImage(pixelSize)) drawLayer(canvas, *wallpaper, W);
    // The lock screen replaces all that follows, the pointer and the dimming included, and must
    // undo the save itself before it returns.
    if (state.locked) {
        drawLockScreen(canvas, W);
        canvas.restore();
        return;
    }
    const bool preview = DemoDesktop::codeMode && desk_.screen == 1;
    if (!preview) {
        // A kept layer is matched by pixel size alone, so whatever changes with the state has to
        // be drawn outside it.
        const auto icons = cachedLayer(layers.desktopIcons, pixelSize, [this](Canvas& c, double w) { drawDesktopIcons(c, w); });
        if (icons) drawLayer(canvas, *icons, W);
    }

    double offset = 0;
    if (state.spaceChange) {
        const double p = std::max(0.0, (t - state.spaceChange->at) / slideSeconds);
        if (p < 1 && std::isfinite(p)) {
            // Ease-out: fast at first, then settling. Halfway, at 0.21 s, e is 0.125, so on a
            // canvas 1440 wide going to Desktop 2 the new desktop stands at 180 and the old one at
            // -1260, always one canvas width apart.
            const double e = std::pow(1 - p, 3);
            // Towards Desktop 2 the old desktop leaves to the left.
            const double distance = state.spaceChange->from < state.space ? W : -W;
            offset = e * distance;
            canvas.save();
            canvas.translate(offset - distance, 0);
            if (state.spaceChange->from == 1) {
                drawGallery(canvas, W);
            } else {
                drawWindows(canvas, t);
            }
            canvas.restore();
        }
    }
    canvas.save();
    canvas.translate(offset, 0);
    if (preview) {
        drawPreviewScreen(canvas, W);
    } else if (state.space == 1) {
        drawGallery(canvas, W);
    } else {
        drawWindows(canvas, t);
    }
    canvas.restore();

    drawMenuBar(canvas, W);
    if (!preview) {
        const auto dock = cachedLayer(layers.dock, pixelSize, [this](Canvas& c, double w) { drawDock(c, w); });
        if (dock) drawLayer(canvas, *dock, W);
    }
    drawDockDots(canvas, W);
    drawHUD(canvas, W, t);
    drawToast(canvas, W, t);
    drawPointer(canvas, QPointF(state.pointer.x, state.pointer.y));
    // Black over the whole picture, pointer included, at no more than 0.55, so even brightness 0
    // leaves the desktop visible; 0.5 gives 0.275.
    if (state.brightness < 0.99) {
        canvas.setFillColor(grey(0, (1 - state.brightness) * 0.55));
        canvas.fill(whole);
    }
    canvas.restore();
}

void DemoPainter::drawWindows(Canvas& canvas, double now) {
    const auto& state = desk_.state();
    // The back window comes first so that the front one covers it. This counts on exactly two
    // windows and a front of 0 or 1.
    for (const int index : {1 - state.front, state.front}) {
        const auto& frame = state.windows[static_cast<std::size_t>(index)];
        const bool front = index == state.front;
        if (DemoDesktop::codeMode) {
            if (index == 0) {
                drawCodeEditor(canvas, frame, front, now);
            } else {
                drawTerminal(canvas, frame, front, now);
            }
        } else if (index == 0) {
            drawTextWindow(canvas, frame, front, now);
        } else {
            drawTutorialWindow(canvas, frame, front);
        }
    }
}

}  // namespace vel
