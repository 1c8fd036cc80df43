// The full-canvas layers kept as images: the wallpaper, painted at half
// resolution, and the layers painted through the layer cache.
#include "kit/demo/paint/DemoPainter.hpp"
#include "kit/demo/paint/PainterCanvas.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vel {
namespace {

constexpr double canvasHeight = 900;
// 72 dots an inch, so that a point of type is a pixel of the image.
constexpr int dotsPerMeter = 2835;

// An image of whole pixels, or a null one when the size cannot be made.
QImage transparentImage(double width, double height) {
    const double limit = std::numeric_limits<int>::max();
    if (!(width >= 1) || !(height >= 1) || width >= limit || height >= limit) return {};
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::transparent);
    return image;
}

std::shared_ptr<const LayerImage> imageIn(const std::optional<DemoDesktop::Layer>& slot, Size pixelSize) {
    if (!slot || slot->pixelSize != pixelSize || !slot->image) return nullptr;
    return std::static_pointer_cast<const LayerImage>(slot->image);
}

// The smallest rectangle that holds every pixel that is not transparent.
QRect inkOf(const QImage& image) {
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < image.width() && qAlpha(line[x]) == 0) ++x;
        if (x == image.width()) continue;
        int last = image.width() - 1;
        while (qAlpha(line[last]) == 0) --last;
        left = std::min(left, x);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (right < 0) return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

void DemoPainter::drawLayer(Canvas& canvas, const LayerImage& layer, double width) {
    if (!layer.full.isNull()) {
        canvas.drawImage(layer.full, {0, 0, width, canvasHeight});
        return;
    }
    if (layer.ink.isEmpty() || layer.image.isNull()) return;
    const double sx = width / layer.image.width(), sy = canvasHeight / layer.image.height();
    const QRectF source(layer.ink);
    canvas.drawImage(layer.image, {source.x() * sx, source.y() * sy, source.width() * sx, source.height() * sy}, source);
}

std::shared_ptr<const LayerImage> DemoPainter::cachedLayer(std::optional<DemoDesktop::Layer>& slot, Size pixelSize,
                                                           const LayerPainter& painter) {
    if (auto kept = imageIn(slot, pixelSize)) return kept;
    if (!(pixelSize.height > 0)) return nullptr;
    const double width = demoLogicalWidth(pixelSize);
    const double scale = pixelSize.height / canvasHeight;
    // The whole logical canvas, which is wider than the bitmap when the
    // bitmap is narrower than 900 points.
    auto image = transparentImage(std::trunc(width * scale), std::trunc(pixelSize.height));
    if (image.isNull()) return nullptr;
    {
        QPainter qp(&image);
        PainterCanvas canvas(qp, &shadows());
        canvas.scale(scale, scale);
        painter(canvas, width);
    }
    const auto ink = inkOf(image);
    auto shared = std::make_shared<const LayerImage>(LayerImage{std::move(image), ink});
    slot = DemoDesktop::Layer{pixelSize, shared};
    return shared;
}

std::shared_ptr<const LayerImage> DemoPainter::wallpaperImage(Size pixelSize) {
    auto& slot = desk_.layerCache().wallpaper;
    if (auto kept = imageIn(slot, pixelSize)) return kept;
    if (!(pixelSize.height > 0)) return nullptr;
    const double fullWidth = demoLogicalWidth(pixelSize) * pixelSize.height / canvasHeight;
    auto image = transparentImage(std::max(1.0, std::trunc(fullWidth / 2)), std::max(1.0, std::trunc(pixelSize.height / 2)));
    if (image.isNull()) return nullptr;
    {
        QPainter qp(&image);
        PainterCanvas canvas(qp);
        paintWallpaper(canvas, image.width(), image.height());
    }
    // Opaque throughout: drawn without blending, which is the cheaper way to
    // scale it up every frame.
    image = image.convertToFormat(QImage::Format_RGB32);
    const auto ink = image.rect();
    auto full = image.scaled(static_cast<int>(std::trunc(fullWidth)), static_cast<int>(std::trunc(pixelSize.height)),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    auto shared = std::make_shared<const LayerImage>(LayerImage{std::move(image), ink, std::move(full)});
    slot = DemoDesktop::Layer{pixelSize, shared};
    return shared;
}

}  // namespace vel
