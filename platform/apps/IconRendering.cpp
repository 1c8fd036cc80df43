/*
 * Draws an icon file onto a transparent square canvas and encodes the canvas as PNG in memory. SVG
 * files go through QSvgRenderer and the rest through QImage, with fitted() giving both the target
 * rectangle.
 */
#include "platform/apps/IconRendering.hpp"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace vel {

namespace {

// The largest rectangle of `source`'s shape centred in a square of `side`.
QRectF fitted(QSizeF source, int side) {
    // A source without a usable size would divide by zero below, so it gets the whole square.
    if (source.width() <= 0 || source.height() <= 0) return {0, 0, double(side), double(side)};
    // The tighter side decides, and small images are enlarged too: 200 × 100 in a square of 64
    // gives a scale of 0.32, so 64 × 32 placed at (0, 16).
    const double scale = std::min(side / source.width(), side / source.height());
    const QSizeF size = source * scale;
    return {(side - size.width()) / 2, (side - size.height()) / 2, size.width(), size.height()};
}

}  // namespace

std::optional<Bytes> renderIconPNG(const std::filesystem::path& file, int side) {
    // At the upper limit the canvas alone takes 64 MiB, at four bytes a pixel.
    if (side <= 0 || side > 4096) return std::nullopt;
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) return std::nullopt;
    canvas.fill(Qt::transparent);
    const auto name = QString::fromStdString(file.string());
    if (file.extension() == ".svg" || file.extension() == ".svgz") {
        QSvgRenderer renderer(name);
        if (!renderer.isValid()) return std::nullopt;
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, fitted(renderer.defaultSize(), side));
    } else {
        const QImage image(name);
        if (image.isNull()) return std::nullopt;
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(fitted(image.size(), side), image);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The canvas is premultiplied for drawing, while PNG stores straight alpha. Both painters have
    // ended with their blocks by now, so the canvas is complete.
    if (!canvas.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG")) return std::nullopt;
    return Bytes(png.begin(), png.end());
}

}  // namespace vel
