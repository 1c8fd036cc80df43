/*
 * Draws canvas operations through a QPainter, with shadows and nested translucent layers. Drawing
 * goes to the painter of the innermost open layer, or to the root when none is open, and the
 * device transform shifts by that layer's origin so that the same canvas units land on the same
 * root pixels. Fills, strokes, text and most images pass through one routine that blurs a mask of
 * the shape, draws it, then draws the shape on top. The shape keys made here let that routine find
 * a blurred shadow again. Ending a layer draws its image into the one below.
 */
#include "kit/demo/paint/PainterCanvas.hpp"

#include "kit/demo/paint/ShadowBlur.hpp"

#include <QFontMetricsF>
#include <QPaintDevice>

#include <cmath>
#include <functional>

namespace vel {
namespace {

// Shapes of at least this many device pixels have their shadows blurred on
// whole pixels.
constexpr double largeShadowArea = 160.0 * 160.0;

// The order of the values counts, and the product wraps modulo 2^64 by design of the hash.
std::uint64_t mix(std::uint64_t hash, std::uint64_t value) {
    // FNV-1a over the value's bytes.
    for (int i = 0; i < 8; ++i) {
        hash ^= (value >> (8 * i)) & 0xFF;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Steps of 1/64 pixel, so rounding noise does not change a key: 10.01 and 10.012 both give 641.
// Negative values wrap to large ones and stay distinct.
std::uint64_t quantised(double v) { return static_cast<std::uint64_t>(std::llround(v * 64)); }

// The outline of a shape in device pixels relative to `origin`, with its colour.
std::uint64_t shapeKey(const QPainterPath& devicePath, QPointF origin, const QColor& colour) {
    std::uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < devicePath.elementCount(); ++i) {
        const auto e = devicePath.elementAt(i);
        // The element type is hashed too, since a move and a line to the same point draw different
        // shapes.
        hash = mix(hash, static_cast<std::uint64_t>(e.type));
        hash = mix(hash, quantised(e.x - origin.x()));
        hash = mix(hash, quantised(e.y - origin.y()));
    }
    hash = mix(hash, colour.rgba64());
    // 0 is kept to mean "no key", so a hash that lands on it becomes 1.
    return hash == 0 ? 1 : hash;
}

}  // namespace

PainterCanvas::PainterCanvas(QPainter& painter, ShadowCache* shadows)
    : root_(painter), base_(painter.transform()), shadows_(shadows) {
    // Matched by the restore in the destructor, which puts back the caller's hints, clip and
    // transform as long as the saves between are balanced.
    root_.save();
    root_.setRenderHint(QPainter::Antialiasing);
    root_.setRenderHint(QPainter::TextAntialiasing);
    root_.setRenderHint(QPainter::SmoothPixmapTransform);
}

// Open layers are drawn down first, while the root still has the canvas's state; the restore comes
// last.
PainterCanvas::~PainterCanvas() {
    while (!layers_.empty()) endLayer();
    root_.restore();
}

// Applied left to right: the canvas's own transform, the painter's at construction, then the shift
// from root pixels to the layer's pixels.
QTransform PainterCanvas::deviceTransform() const {
    const auto origin = currentOrigin();
    return state().transform * base_ * QTransform::fromTranslate(-origin.x(), -origin.y());
}

QRectF PainterCanvas::visibleRect() {
    auto& p = current();
    QRectF visible(0, 0, p.device()->width(), p.device()->height());
    // The clip's bounds come in the painter's logical units, so they are mapped to device pixels
    // before the intersection.
    if (p.hasClipping()) visible &= p.transform().mapRect(p.clipBoundingRect());
    return visible;
}

void PainterCanvas::paint(const QRectF& bounds, std::uint64_t key, const std::function<void(QPainter&)>& draw,
                          const QRectF& covered) {
    auto& p = current();
    const auto shadowState = state().shadow;
    if (shadowState && shadowState->colour.alpha() > 0) {
        const auto t = deviceTransform();
        const double scale = std::sqrt(std::abs(t.determinant()));
        // Subtracting the mapped origin cancels the translation, leaving an offset that scales and
        // turns with the canvas.
        const QPointF offset = t.map(shadowState->offset) - t.map(QPointF(0, 0));
        const double sigma = shadowState->blur * scale / 2;
        // A Gaussian has all but faded at three deviations. A blur of 20 at scale 2 gives a sigma
        // of 20 and a margin of 62 pixels.
        const int margin = static_cast<int>(std::ceil(3 * sigma)) + 2;
        const QRectF device = t.mapRect(bounds);
        const QPointF fraction(device.x() - std::floor(device.x()), device.y() - std::floor(device.y()));
        // Large shapes are blurred as if they sat on whole pixels, so that a
        // window moved by a fraction of a pixel keeps its shadow; the blur
        // hides the difference. Small ones keep their place exactly.
        const bool large = device.width() * device.height() >= largeShadowArea;
        // A large shape at x 100.25 is masked as if at 100, and the 0.25 is added back when the
        // shadow is drawn.
        const QPointF snap = large ? fraction : QPointF();
        const QRect whole = device.translated(-snap).toAlignedRect().adjusted(-margin, -margin, margin, margin);
        // The visible area moved back by the offset and grown by the margin holds the mask pixels
        // that can reach the screen, so the mask need be no larger than that.
        const QRectF seen = visibleRect().translated(-offset).adjusted(-margin, -margin, margin, margin);
        const QRect source = whole & seen.toAlignedRect();
        if (!source.isEmpty()) {
            std::uint64_t cacheKey = 0;
            QImage shadow;
            if (key != 0 && shadows_) {
                cacheKey = mix(key, quantised(sigma));
                cacheKey = mix(cacheKey, shadowState->colour.rgba64());
                // A shadow cut by the visible area holds only part of the whole, so which part it
                // is belongs in the key.
                for (int v : {source.x() - whole.x(), source.y() - whole.y(), source.width(), source.height()})
                    cacheKey = mix(cacheKey, static_cast<std::uint64_t>(v));
                // A small shape's mask depends on where it sits within a pixel; a large one's was
                // snapped and does not.
                if (!large) cacheKey = mix(mix(cacheKey, quantised(fraction.x())), quantised(fraction.y()));
                shadow = shadows_->find(cacheKey);
            }
            if (shadow.isNull()) {
                QImage mask(source.size(), QImage::Format_ARGB32_Premultiplied);
                // The mask takes the device's resolution, so that fonts sized in points come out
                // equally large in both: 96 dots an inch is 3780 a metre.
                mask.setDotsPerMeterX(static_cast<int>(std::lround(p.device()->logicalDpiX() / 0.0254)));
                mask.setDotsPerMeterY(static_cast<int>(std::lround(p.device()->logicalDpiY() / 0.0254)));
                mask.fill(Qt::transparent);
                {
                    // The inner scope ends this painter before the mask's pixels are read.
                    QPainter m(&mask);
                    m.setRenderHints(p.renderHints());
                    m.setTransform(t * QTransform::fromTranslate(-source.x() - snap.x(), -source.y() - snap.y()));
                    draw(m);
                }
                shadow = blurredShadow(mask, sigma, shadowState->colour);
                // The key is still 0 when the shape has no key or there is no cache, so this also
                // guards the pointer.
                if (cacheKey != 0) shadows_->insert(cacheKey, shadow);
            }
            p.save();
            // The shadow is already in device pixels. The clip stays where it was set.
            p.setTransform(QTransform());
            const QPointF at(source.x() + snap.x() + offset.x(), source.y() + snap.y() + offset.y());
            if (covered.isEmpty()) {
                p.drawImage(at, shadow);
            } else {
                // A window's shadow is mostly hidden under the window itself:
                // only the ring around what the shape covers is drawn. Whole
                // pixels, so that the pieces meet without seams.
                const QPoint origin(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y())));
                const QRect target(origin, shadow.size());
                // Shrunk before and after rounding outwards, so the hole stays inside the opaque
                // part: a left edge at 10.3 goes to 11.3, 11, then 12. It sits at the shape's
                // place, not at the shadow's offset.
                const QRect hole = t.mapRect(covered).adjusted(1, 1, -1, -1).toAlignedRect().adjusted(1, 1, -1, -1) & target;
                if (hole.isEmpty()) {
                    p.drawImage(origin, shadow);
                } else {
                    // Above and below at full width, then left and right at the hole's height.
                    // QRect's right and bottom are the last pixels inside, hence the added ones. A
                    // target of 100 by 100 with a hole over x 20 to 79 and y 30 to 69 gives strips
                    // 30 high and 20 wide.
                    const QRect pieces[] = {
                        {target.left(), target.top(), target.width(), hole.top() - target.top()},
                        {target.left(), hole.bottom() + 1, target.width(), target.bottom() - hole.bottom()},
                        {target.left(), hole.top(), hole.left() - target.left(), hole.height()},
                        {hole.right() + 1, hole.top(), target.right() - hole.right(), hole.height()},
                    };
                    // Empty pieces are skipped, as Qt takes a source size of zero to mean the rest
                    // of the image.
                    for (const auto& piece : pieces)
                        if (!piece.isEmpty()) p.drawImage(piece.topLeft(), shadow, piece.translated(-origin));
                }
            }
            p.restore();
        }
    }
    draw(p);
}

// Goes to the innermost layer's painter, so a save and its restore must fall within the same layer
// to balance.
void PainterCanvas::onSave() { current().save(); }

void PainterCanvas::onRestore() { current().restore(); }

void PainterCanvas::onTransform() { current().setTransform(deviceTransform()); }

// The path is in canvas units and is placed by the transform the painter has now; intersecting
// means a clip can only shrink until a restore.
void PainterCanvas::onClip(const QPainterPath& path) { current().setClipPath(path, Qt::IntersectClip); }

void PainterCanvas::onFill(const QPainterPath& path, const QBrush& brush) {
    std::uint64_t key = 0;
    QRectF covered;
    // The key holds one colour, so other brushes keep key 0 and their shadows are blurred anew.
    if (state().shadow && brush.style() == Qt::SolidPattern) {
        // Relative to the shape's own corner, so the key survives moves.
        const auto device = deviceTransform().map(path);
        key = shapeKey(device, device.boundingRect().topLeft(), brush.color());
        // An opaque shape hides the middle of its own shadow.
        const auto bounds = path.boundingRect();
        // The inset steps clear of rounded corners: 24 for a 400 by 300 shape, 5 for one of 40 by
        // 20. The containment test below still decides.
        const double inset = std::min(24.0, std::min(bounds.width(), bounds.height()) / 4);
        const auto middle = bounds.adjusted(inset, inset, -inset, -inset);
        if (brush.color().alpha() == 255 && !middle.isEmpty() && path.contains(middle)) covered = middle;
    }
    paint(path.boundingRect(), key, [&](QPainter& p) { p.fillPath(path, brush); }, covered);
}

void PainterCanvas::onStroke(const QPainterPath& path) {
    // Half the width would hold the line's sides; a whole one also holds the corners of square
    // caps.
    const double pad = state().lineWidth;
    const auto pen = this->pen();
    const auto bounds = path.boundingRect().adjusted(-pad, -pad, pad, pad);
    std::uint64_t key = 0;
    if (state().shadow) {
        const auto t = deviceTransform();
        // Measured from the corner of the padded bounds, the same rectangle whose place in the
        // pixel grid the shadow uses.
        key = shapeKey(t.map(path), t.mapRect(bounds).topLeft(), pen.color());
        // The outline is hashed in device pixels, so the pen's width is scaled to match.
        key = mix(mix(key, quantised(pen.widthF() * std::sqrt(std::abs(t.determinant())))),
                  static_cast<std::uint64_t>(pen.capStyle()) * 31 + static_cast<std::uint64_t>(pen.joinStyle()));
    }
    paint(bounds, key, [&](QPainter& p) { p.strokePath(path, pen); });
}

void PainterCanvas::onGradient(const QBrush& brush) {
    // A gradient fills what the clip leaves; its shadow would fall under the
    // same clip, so none is drawn.
    auto& p = current();
    // Mapped back to canvas units, because the brush's gradient points are in those units and the
    // painter's transform applies to both.
    const auto area = p.transform().inverted().mapRect(visibleRect());
    p.fillRect(area, brush);
}

void PainterCanvas::onImage(const QImage& image, const QRectF& rect, const QRectF& source) {
    // An image whose pixels land one to one on whole device pixels (the
    // full-canvas layers) is copied without resampling.
    const auto t = deviceTransform();
    const QRectF device = t.mapRect(rect);
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-3; };
    // Only a move and an upright scale qualify. A rectangle 800 units wide at scale 2 matches a
    // source 1600 pixels wide.
    if (!state().shadow && t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0 &&
        std::abs(device.width() - source.width()) < 1e-3 && std::abs(device.height() - source.height()) < 1e-3 &&
        whole(device.x()) && whole(device.y()) && whole(source.x()) && whole(source.y())) {
        auto& p = current();
        p.save();
        p.setTransform(QTransform());
        p.drawImage(QPoint(static_cast<int>(std::lround(device.x())), static_cast<int>(std::lround(device.y()))), image,
                    source.toAlignedRect());
        p.restore();
        return;
    }
    // Key 0, since the image's pixels are not hashed and its shadow could not be told from
    // another's.
    paint(rect, 0, [&](QPainter& p) { p.drawImage(rect, image, source); });
}

void PainterCanvas::onBeginLayer(double opacity, const QRectF& bounds) {
    const auto area = (deviceTransform().mapRect(bounds) & visibleRect()).toAlignedRect();
    Layer layer;
    // Origins add up in root pixels: an area at (20, 10) in a layer at (100, 50) starts at (120,
    // 60).
    layer.origin = currentOrigin() + area.topLeft();
    layer.opacity = opacity;
    // At least one pixel each way, because a painter cannot begin on an empty image.
    layer.image = std::make_unique<QImage>(std::max(area.width(), 1), std::max(area.height(), 1),
                                           QImage::Format_ARGB32_Premultiplied);
    const auto* device = root_.device();
    layer.image->setDotsPerMeterX(static_cast<int>(std::lround(device->logicalDpiX() / 0.0254)));
    layer.image->setDotsPerMeterY(static_cast<int>(std::lround(device->logicalDpiY() / 0.0254)));
    layer.image->fill(Qt::transparent);
    // Clip and hints are read before the layer is pushed, as current() then means the new painter.
    // The clip is taken to device pixels here and set below while the new painter has no
    // transform.
    const QPainterPath clip = current().hasClipping() ? current().transform().map(current().clipPath()) : QPainterPath();
    const bool clipped = current().hasClipping();
    const auto hints = current().renderHints();
    layer.painter = std::make_unique<QPainter>(layer.image.get());
    layer.painter->setRenderHints(hints);
    if (clipped) layer.painter->setClipPath(clip.translated(-area.topLeft()));
    layers_.push_back(std::move(layer));
    current().setTransform(deviceTransform());
}

void PainterCanvas::onEndLayer() {
    if (layers_.empty()) return;
    // Popped first, so that current() and currentOrigin() mean the parent. The painter ends before
    // its image is drawn.
    auto layer = std::move(layers_.back());
    layers_.pop_back();
    layer.painter->end();
    auto& p = current();
    p.save();
    p.setTransform(QTransform());
    p.setOpacity(p.opacity() * layer.opacity);
    p.drawImage(layer.origin - currentOrigin(), *layer.image);
    p.restore();
}

void PainterCanvas::onText(const QString& text, QPointF at, const QFont& font, const QColor& colour) {
    const QFontMetricsF metrics(font, textDevice());
    // The given point is on the baseline, so the box starts one ascent above it.
    const QRectF box(at.x(), at.y() - metrics.ascent(), metrics.horizontalAdvance(text), metrics.height());
    // Room for glyphs that reach outside their advance or line height, which the mask would
    // otherwise cut.
    const double pad = metrics.height() / 2;
    std::uint64_t key = 0;
    if (state().shadow) {
        // The text's look: its characters, font, colour and the transform's
        // scale; where it lands comes from its bounds.
        key = 14695981039346656037ull;
        for (const QChar c : text) key = mix(key, c.unicode());
        for (const QChar c : font.toString()) key = mix(key, c.unicode());
        key = mix(key, colour.rgba64());
        const auto t = deviceTransform();
        // The translation is left out, so moved text can find its shadow again.
        for (const double v : {t.m11(), t.m12(), t.m21(), t.m22()}) key = mix(key, quantised(v));
        key = mix(key, quantised(font.pointSizeF()));
    }
    paint(box.adjusted(-pad, -pad, pad, pad), key, [&](QPainter& p) {
        p.setFont(font);
        p.setPen(colour);
        p.drawText(at, text);
    });
}

void PainterCanvas::onTextLayout(const QTextLayout& layout, QPointF at, const QColor& colour) {
    auto& p = current();
    p.save();
    p.setPen(colour);
    layout.draw(&p, at);
    p.restore();
}

}  // namespace vel
