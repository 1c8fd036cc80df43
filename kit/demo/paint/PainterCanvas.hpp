#pragma once

#include "kit/demo/paint/Canvas.hpp"

#include <QPainter>

#include <memory>
#include <vector>

namespace vel {

class ShadowCache;

// The canvas over a QPainter: the canvas's units start as the painter's own
// (its transform at construction), and the painter is left as it was found
// when the canvas goes. Shadows are drawn beneath each operation as a blur of
// its alpha; large solid shapes reuse their blurred shadows from `shadows`
// when one is given.
//
// Thread: the painting thread. Lifetime: shorter than the painter's.
class PainterCanvas final : public Canvas {
public:
    PainterCanvas(QPainter& painter, ShadowCache* shadows = nullptr);
    ~PainterCanvas() override;

    QPaintDevice* textDevice() const override { return root_.device(); }

private:
    struct Layer {
        // Held apart, since the painter keeps its address.
        std::unique_ptr<QImage> image;
        std::unique_ptr<QPainter> painter;
        QPoint origin;  // in the root device's pixels
        double opacity = 1;
    };

    QPainter& current() { return layers_.empty() ? root_ : *layers_.back().painter; }
    QPoint currentOrigin() const { return layers_.empty() ? QPoint() : layers_.back().origin; }
    // Canvas units to the current painter's device pixels.
    QTransform deviceTransform() const;
    // The current device's pixels that the clip leaves visible.
    QRectF visibleRect();
    // Runs `draw` on the current painter, after the shadow of what it draws
    // when one is set. `bounds` holds what it draws, in canvas units; `key`
    // names a shape whose blurred shadow may be kept (0: never kept);
    // `covered`, when not empty, is a rectangle that `draw` paints opaque, so
    // the shadow beneath it need not be drawn.
    void paint(const QRectF& bounds, std::uint64_t key, const std::function<void(QPainter&)>& draw,
               const QRectF& covered = {});

    void onSave() override;
    void onRestore() override;
    void onTransform() override;
    void onClip(const QPainterPath& path) override;
    void onFill(const QPainterPath& path, const QBrush& brush) override;
    void onStroke(const QPainterPath& path) override;
    void onGradient(const QBrush& brush) override;
    void onImage(const QImage& image, const QRectF& rect, const QRectF& source) override;
    void onBeginLayer(double opacity, const QRectF& bounds) override;
    void onEndLayer() override;
    void onText(const QString& text, QPointF at, const QFont& font, const QColor& colour) override;
    void onTextLayout(const QTextLayout& layout, QPointF at, const QColor& colour) override;

    QPainter& root_;
    QTransform base_;
    ShadowCache* shadows_;
    std::vector<Layer> layers_;
};

}  // namespace vel
