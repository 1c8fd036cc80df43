/*
 * Keeps the drawing state, its save stack and the nesting of layers, and leaves the drawing itself
 * to the hooks whose names begin with `on`. Rectangles reach them as paths and gradients as Qt
 * brushes. Saves, restores and transforms update the state before their hook is called, so the
 * hook finds the new values. A layer is a save with a mark on the stack, which ties `restore` and
 * `endLayer` together.
 */
#include "kit/demo/paint/Canvas.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPen>
#include <QRadialGradient>

#include <cmath>

namespace vel {
namespace {

QGradientStops qtStops(const std::vector<GradientStop>& stops) {
    QGradientStops out;
    for (const auto& stop : stops) out.push_back({stop.at, stop.colour});
    return out;
}

QBrush linearBrush(const LinearGradient& gradient) {
    QLinearGradient qt(gradient.start, gradient.end);
    qt.setStops(qtStops(gradient.stops));
    qt.setSpread(QGradient::PadSpread);
    return qt;
}

}  // namespace

void Canvas::save() {
    saved_.push_back(state_);
    onSave();
}

void Canvas::restore() {
    // A restore without a matching save is ignored.
    if (saved_.empty()) return;
    // A layer begun after this save ends first.
    if (!layers_.empty() && layers_.back() >= saved_.size()) return;
    state_ = saved_.back();
    saved_.pop_back();
    onRestore();
}

void Canvas::translate(double dx, double dy) {
    // Qt multiplies points from the left, so the new step applies first, in current coordinates:
    // after scaling by 2, a translation of 10 moves by 20 on the device.
    state_.transform = QTransform::fromTranslate(dx, dy) * state_.transform;
    onTransform();
}

void Canvas::scale(double sx, double sy) {
    state_.transform = QTransform::fromScale(sx, sy) * state_.transform;
    onTransform();
}

void Canvas::clip(const QPainterPath& path) { onClip(path); }

void Canvas::clip(const QRectF& rect) {
    QPainterPath path;
    path.addRect(rect);
    onClip(path);
}

void Canvas::fill(const QPainterPath& path) { onFill(path, state_.fill); }

void Canvas::fill(const QRectF& rect) {
    QPainterPath path;
    path.addRect(rect);
    onFill(path, state_.fill);
}

void Canvas::fill(const QPainterPath& path, const LinearGradient& gradient) { onFill(path, linearBrush(gradient)); }

void Canvas::stroke(const QPainterPath& path) { onStroke(path); }

void Canvas::drawLinearGradient(const LinearGradient& gradient) { onGradient(linearBrush(gradient)); }

void Canvas::drawRadialGradient(const RadialGradient& gradient) {
    // Qt takes the outer circle first and the focal one second; sharing a centre, they put stop 0
    // at the start radius and stop 1 at the end radius.
    QRadialGradient qt(gradient.centre, gradient.endRadius, gradient.centre, gradient.startRadius);
    qt.setStops(qtStops(gradient.stops));
    qt.setSpread(QGradient::PadSpread);
    onGradient(qt);
}

void Canvas::drawImage(const QImage& image, const QRectF& rect) { onImage(image, rect, image.rect()); }

void Canvas::drawImage(const QImage& image, const QRectF& rect, const QRectF& source) { onImage(image, rect, source); }

void Canvas::beginLayer(double opacity, const QRectF& bounds) {
    save();
    // The mark counts the layer's own save. With one save outside it is 2; a save inside makes the
    // depth 3, and `restore` goes back to 2 but no further.
    layers_.push_back(saved_.size());
    onBeginLayer(opacity, bounds);
}

void Canvas::endLayer() {
    if (layers_.empty()) return;
    // Whatever was saved inside the layer is given back first.
    while (saved_.size() > layers_.back()) restore();
    // The mark has to go before the last `restore`, which would otherwise refuse to give back the
    // layer's own save.
    layers_.pop_back();
    onEndLayer();
    restore();
}

void Canvas::drawText(const QString& text, QPointF at, const QFont& font, const QColor& colour) {
    if (text.isEmpty()) return;
    onText(text, at, font, colour);
}

double Canvas::textWidth(const QString& text, const QFont& font) const {
    // Measured against the target device, because the font's point size turns into pixels through
    // that device's resolution.
    return QFontMetricsF(font, textDevice()).horizontalAdvance(text);
}

void Canvas::drawTextLayout(const QTextLayout& layout, QPointF at, const QColor& colour) {
    onTextLayout(layout, at, colour);
}

QFont Canvas::font(const QString& family, bool bold, double size) const {
    QFont out(family);
    // Sizes are canvas units whatever resolution the device claims.
    const int dpi = textDevice()->logicalDpiY();
    // A point is 1/72 inch, so size 20 on a 96 dpi device becomes 15 points, which is 20 pixels
    // again.
    out.setPointSizeF(size * 72.0 / (dpi > 0 ? dpi : 72));
    out.setBold(bold);
    out.setHintingPreference(QFont::PreferNoHinting);
    return out;
}

std::optional<CanvasShadow> Canvas::deviceShadow() const {
    if (!state_.shadow) return std::nullopt;
    const auto& t = state_.transform;
    // The root of the area factor gives one blur scale even for uneven scaling: 2 by 8 gives 4.
    // The absolute value covers mirrored transforms, whose determinant is negative.
    const double scale = std::sqrt(std::abs(t.determinant()));
    // Subtracting the mapped origin removes the translation, which must not shift an offset.
    const QPointF offset = t.map(state_.shadow->offset) - t.map(QPointF(0, 0));
    return CanvasShadow{offset, state_.shadow->blur * scale, state_.shadow->colour};
}

QPen Canvas::pen() const {
    QPen out(state_.stroke, state_.lineWidth, Qt::SolidLine, state_.cap, state_.join);
    return out;
}

QColor grey(double level, double alpha) { return QColor::fromRgbF(float(level), float(level), float(level), float(alpha)); }

QColor rgb(unsigned hex, double alpha) {
    // Reads 0xRRGGBB, so 0x3366CC gives 51, 102, 204; higher bits are dropped and opacity comes
    // from `alpha` alone.
    QColor out(static_cast<int>((hex >> 16) & 0xFF), static_cast<int>((hex >> 8) & 0xFF), static_cast<int>(hex & 0xFF));
    out.setAlphaF(float(alpha));
    return out;
}

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath ellipse(const QRectF& rect) {
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}

QPainterPath polyline(const std::vector<QPointF>& points, bool closed) {
    QPainterPath path;
    // `front()` needs at least one point, so an empty list gives an empty path.
    if (points.empty()) return path;
    path.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    if (closed) path.closeSubpath();
    return path;
}

}  // namespace vel
