/*
 * Turns each canvas operation into a record instead of drawing it. The handlers start from a
 * common record holding the shadow and clip in force, add geometry mapped through the current
 * transform, and append it to a public list in call order. The clip is followed as a bounding
 * rectangle, with its own stack for save and restore.
 */
#include "kit/demo/paint/RecordingCanvas.hpp"

#include <QFontMetricsF>
#include <QTextLine>

#include <cmath>

namespace vel {

RecordingCanvas::RecordingCanvas() : device_(1, 1, QImage::Format_ARGB32_Premultiplied) {
    // 72 dots an inch: a point is a pixel.
    device_.setDotsPerMeterX(2835);
    // 72 / 0.0254 is 2834.6, rounded up.
    device_.setDotsPerMeterY(2835);
}

// Must run before a handler changes the clip, since it copies the clip as it stands.
RecordedOp RecordingCanvas::begin(RecordedOp::Kind kind) const {
    RecordedOp op;
    op.kind = kind;
    op.shadow = deviceShadow();
    op.clip = clip_;
    return op;
}

void RecordingCanvas::onRestore() {
    // A restore without a save leaves the clip alone.
    if (clips_.empty()) return;
    clip_ = clips_.back();
    clips_.pop_back();
}

void RecordingCanvas::onClip(const QPainterPath& path) {
    auto op = begin(RecordedOp::Kind::clip);
    op.path = transform().map(path);
    op.bounds = op.path.boundingRect();
    // The record above keeps the clip from before this one; later records get the narrowed one.
    // Only bounds are intersected, so a round clip counts as its rectangle.
    clip_ = clip_ ? (*clip_ & op.bounds) : op.bounds;
    ops.push_back(op);
}

void RecordingCanvas::onFill(const QPainterPath& path, const QBrush& brush) {
    auto op = begin(RecordedOp::Kind::fill);
    op.path = transform().map(path);
    op.bounds = op.path.boundingRect();
    op.brush = brush;
    op.colour = brush.color();
    ops.push_back(op);
}

void RecordingCanvas::onStroke(const QPainterPath& path) {
    auto op = begin(RecordedOp::Kind::stroke);
    op.path = transform().map(path);
    op.bounds = op.path.boundingRect();
    op.colour = state().stroke;
    // The root of the determinant is the mean scale: at scales 2 and 8 it is 4, so a width of 3
    // becomes 12.
    op.lineWidth = state().lineWidth * std::sqrt(std::abs(transform().determinant()));
    op.cap = state().cap;
    op.join = state().join;
    ops.push_back(op);
}

void RecordingCanvas::onGradient(const QBrush& brush) {
    auto op = begin(RecordedOp::Kind::gradient);
    op.brush = brush;
    // With no clip the bounds stay null.
    if (clip_) op.bounds = *clip_;
    ops.push_back(op);
}

void RecordingCanvas::onImage(const QImage& image, const QRectF& rect, const QRectF&) {
    auto op = begin(RecordedOp::Kind::image);
    op.bounds = transform().mapRect(rect);
    op.imageSize = image.size();
    ops.push_back(op);
}

void RecordingCanvas::onBeginLayer(double opacity, const QRectF& bounds) {
    auto op = begin(RecordedOp::Kind::beginLayer);
    op.opacity = opacity;
    op.bounds = transform().mapRect(bounds);
    ops.push_back(op);
}

void RecordingCanvas::onEndLayer() { ops.push_back(begin(RecordedOp::Kind::endLayer)); }

void RecordingCanvas::onText(const QString& text, QPointF at, const QFont& font, const QColor& colour) {
    auto op = begin(RecordedOp::Kind::text);
    const QFontMetricsF metrics(font, &device_);
    const double scale = std::sqrt(std::abs(transform().determinant()));
    op.text = text;
    op.at = transform().map(at);
    op.font = font;
    op.colour = colour;
    op.width = metrics.horizontalAdvance(text) * scale;
    // Top of the box is one ascent above the baseline point.
    op.bounds = transform().mapRect(QRectF(at.x(), at.y() - metrics.ascent(), metrics.horizontalAdvance(text), metrics.height()));
    ops.push_back(op);
}

void RecordingCanvas::onTextLayout(const QTextLayout& layout, QPointF at, const QColor& colour) {
    // One text operation a line, at its baseline.
    for (int i = 0; i < layout.lineCount(); ++i) {
        const auto line = layout.lineAt(i);
        auto op = begin(RecordedOp::Kind::text);
        op.text = layout.text().mid(line.textStart(), line.textLength());
        // A line's position is its top left within the layout, so the ascent leads down to the
        // baseline.
        const QPointF origin = at + line.position() + QPointF(0, line.ascent());
        op.at = transform().map(origin);
        op.font = layout.font();
        op.colour = colour;
        op.width = line.naturalTextWidth() * std::sqrt(std::abs(transform().determinant()));
        op.bounds = transform().mapRect(QRectF(at + line.position(), QSizeF(line.naturalTextWidth(), line.height())));
        ops.push_back(op);
    }
}

}  // namespace vel
