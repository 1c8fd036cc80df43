#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <QTransform>

#include <optional>
#include <vector>

namespace vel {

// A drop shadow: offset and blur in the canvas's own units (y down, so a
// positive y falls below), scaled with the canvas like everything else.
struct CanvasShadow {
    QPointF offset;
    double blur = 0;
    QColor colour;
};

struct GradientStop {
    double at = 0;
    QColor colour;
};

// Colours between two points, continued past both ends with the end colours.
struct LinearGradient {
    QPointF start, end;
    std::vector<GradientStop> stops;
};

// Colours from a circle of radius `startRadius` to one of `endRadius` about
// one centre, continued past both circles with the end colours.
struct RadialGradient {
    QPointF centre;
    double startRadius = 0, endRadius = 0;
    std::vector<GradientStop> stops;
};

// The few drawing operations the demo desktop's painters use, with a graphics
// state that save/restore keeps whole: transform, fill and stroke style,
// shadow and clip. Coordinates are y-down from the top-left corner.
//
// Two back ends: PainterCanvas draws into a QImage through QPainter, and
// RecordingCanvas keeps each operation with its geometry for tests.
//
// Thread: whoever paints; one canvas is used by one thread at a time.
// Lifetime: one frame or one layer. Failures: none; unbalanced restores and
// layers are ignored.
class Canvas {
public:
    virtual ~Canvas() = default;
    Canvas() = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void save();
    void restore();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    // Intersects the clip with the path's inside.
    void clip(const QPainterPath& path);
    void clip(const QRectF& rect);

    void setFillColor(const QColor& colour) { state_.fill = colour; }
    void setStrokeColor(const QColor& colour) { state_.stroke = colour; }
    void setLineWidth(double width) { state_.lineWidth = width; }
    void setLineCap(Qt::PenCapStyle cap) { state_.cap = cap; }
    void setLineJoin(Qt::PenJoinStyle join) { state_.join = join; }
    // The shadow applies to everything filled, stroked or drawn while set.
    void setShadow(QPointF offset, double blur, const QColor& colour) { state_.shadow = {offset, blur, colour}; }
    void clearShadow() { state_.shadow.reset(); }

    void fill(const QPainterPath& path);
    void fill(const QRectF& rect);
    void fill(const QPainterPath& path, const LinearGradient& gradient);
    void stroke(const QPainterPath& path);
    // Fill whatever the clip leaves of the canvas.
    void drawLinearGradient(const LinearGradient& gradient);
    void drawRadialGradient(const RadialGradient& gradient);
    // The whole image scaled into the rectangle, its top row at the top.
    void drawImage(const QImage& image, const QRectF& rect);
    // The `source` part of the image (in its pixels) into the rectangle.
    void drawImage(const QImage& image, const QRectF& rect, const QRectF& source);

    // What is drawn until endLayer() is drawn aside and then laid over the
    // canvas at `opacity`, as one picture. `bounds` holds everything the
    // layer draws, shadows included.
    void beginLayer(double opacity, const QRectF& bounds);
    void endLayer();

    // One line of text with its baseline origin at `at`, in a font from
    // font(). The shadow, when set, falls from the glyphs.
    void drawText(const QString& text, QPointF at, const QFont& font, const QColor& colour);
    double textWidth(const QString& text, const QFont& font) const;
    // A laid-out text (lines positioned by the caller) with its origin at
    // `at`, in `colour` where its formats name none.
    void drawTextLayout(const QTextLayout& layout, QPointF at, const QColor& colour);

    // A font of `family` whose size is `size` canvas units on this canvas.
    QFont font(const QString& family, bool bold, double size) const;
    // The device that text is measured and laid out for.
    virtual QPaintDevice* textDevice() const = 0;

    const QTransform& transform() const { return state_.transform; }

protected:
    struct State {
        QTransform transform;
        QColor fill = Qt::black;
        QColor stroke = Qt::black;
        double lineWidth = 1;
        Qt::PenCapStyle cap = Qt::FlatCap;
        Qt::PenJoinStyle join = Qt::MiterJoin;
        std::optional<CanvasShadow> shadow;
    };
    const State& state() const { return state_; }
    // The shadow in device units, for the current transform.
    std::optional<CanvasShadow> deviceShadow() const;
    QPen pen() const;

    virtual void onSave() = 0;
    virtual void onRestore() = 0;
    virtual void onTransform() = 0;
    virtual void onClip(const QPainterPath& path) = 0;
    virtual void onFill(const QPainterPath& path, const QBrush& brush) = 0;
    virtual void onStroke(const QPainterPath& path) = 0;
    virtual void onGradient(const QBrush& brush) = 0;
    virtual void onImage(const QImage& image, const QRectF& rect, const QRectF& source) = 0;
    virtual void onBeginLayer(double opacity, const QRectF& bounds) = 0;
    virtual void onEndLayer() = 0;
    virtual void onText(const QString& text, QPointF at, const QFont& font, const QColor& colour) = 0;
    virtual void onTextLayout(const QTextLayout& layout, QPointF at, const QColor& colour) = 0;

private:
    State state_;
    std::vector<State> saved_;
    // Save depths at which layers began, so a layer ends only at its own depth.
    std::vector<std::size_t> layers_;
};

// Colours as the painters give them.
QColor grey(double level, double alpha = 1);
QColor rgb(unsigned hex, double alpha = 1);
QPainterPath roundedRect(const QRectF& rect, double radius);
QPainterPath ellipse(const QRectF& rect);
// Straight segments through the points; closed when asked.
QPainterPath polyline(const std::vector<QPointF>& points, bool closed = false);

}  // namespace vel
