#pragma once

#include "kit/demo/paint/Canvas.hpp"

#include <QBrush>
#include <QImage>

#include <optional>
#include <vector>

namespace vel {

// One operation as a RecordingCanvas saw it, with its geometry in device
// units (the canvas's transform applied).
struct RecordedOp {
    enum class Kind { fill, stroke, gradient, image, text, beginLayer, endLayer, clip };
    Kind kind = Kind::fill;
    QPainterPath path;  // fill, stroke and clip
    QRectF bounds;      // the path's bounds, the image's rectangle or the layer's bounds
    QBrush brush;       // fill and gradient (gradient points in canvas units)
    QColor colour;      // stroke or text colour, or the fill's when solid
    double lineWidth = 0;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    std::optional<CanvasShadow> shadow;
    QString text;
    QPointF at;        // the text's baseline origin
    QFont font;
    double width = 0;  // the text's advance
    double opacity = 1;
    QSize imageSize;
    std::optional<QRectF> clip;  // the clip's bounds when the operation ran
};

// A canvas that draws nothing and keeps every operation, for tests of where
// things go. Text is measured as a 72-dpi image would measure it.
//
// Thread: the test's. Lifetime: the test's.
class RecordingCanvas final : public Canvas {
public:
    RecordingCanvas();

    QPaintDevice* textDevice() const override { return const_cast<QImage*>(&device_); }

    std::vector<RecordedOp> ops;

private:
    RecordedOp begin(RecordedOp::Kind kind) const;

    void onSave() override { clips_.push_back(clip_); }
    void onRestore() override;
    void onTransform() override {}
    void onClip(const QPainterPath& path) override;
    void onFill(const QPainterPath& path, const QBrush& brush) override;
    void onStroke(const QPainterPath& path) override;
    void onGradient(const QBrush& brush) override;
    void onImage(const QImage& image, const QRectF& rect, const QRectF& source) override;
    void onBeginLayer(double opacity, const QRectF& bounds) override;
    void onEndLayer() override;
    void onText(const QString& text, QPointF at, const QFont& font, const QColor& colour) override;
    void onTextLayout(const QTextLayout& layout, QPointF at, const QColor& colour) override;

    QImage device_;
    std::optional<QRectF> clip_;
    std::vector<std::optional<QRectF>> clips_;
};

}  // namespace vel
