/*
 * Gives the paint tests two views of one demo desktop: the list of drawing operations, for exact
 * positions, and a finished image, for colours. A test changes the desktop or its clock through
 * the fixture, then calls record or frame, which paint the state as it is at that moment. The free
 * functions below pick operations out of a recording or compare rectangles, pixels and colours
 * within a tolerance.
 */
#pragma once

#include "kit/demo/paint/DemoPainter.hpp"
#include "kit/demo/paint/RecordingCanvas.hpp"
#include "tests/kit/demo/DemoFixture.hpp"

#include <QImage>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace vel::testing {

// A demo desktop with a fixed menu-bar clock, painted on a recording canvas
// or into an image.
class PaintFixture : public DemoFixture {
public:
    PaintFixture() { fixClock(); }

    void fixClock() { desk->clock = "Mon 1 Jan  9:41 AM"; }
    // The clock's text is set after the mode has changed, so that it holds for the desktop that is
    // then painted.
    void rebuildPainted(bool codeMode = false) {
        setCodeMode(codeMode);
        fixClock();
    }

    // Every operation of one frame at 1440 x 900 pixels: a scale of one, so
    // device units are the canvas's points.
    std::vector<RecordedOp> record() {
        RecordingCanvas canvas;
        DemoPainter(*desk).render(canvas, {1440, 900});
        return canvas.ops;
    }
    // Records only what the given function draws, so one part can be checked without the rest of
    // the frame. It is static and needs no desktop.
    static std::vector<RecordedOp> record(const std::function<void(Canvas&)>& paint) {
        RecordingCanvas canvas;
        paint(canvas);
        return canvas.ops;
    }

    // The default size is a scale of two, so tests double their points to find a pixel.
    QImage frame(int width = 2880, int height = 1800) {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        DemoPainter(*desk).render(image);
        return image;
    }
};

// Returns copies in painting order, which lets callers index the result after the recording is
// gone. Without a filter every operation of the kind is kept.
inline std::vector<RecordedOp> opsOf(const std::vector<RecordedOp>& ops, RecordedOp::Kind kind,
                                      const std::function<bool(const RecordedOp&)>& keep = {}) {
    std::vector<RecordedOp> out;
    for (const auto& op : ops)
        if (op.kind == kind && (!keep || keep(op))) out.push_back(op);
    return out;
}

// The first text that matches in full, or null. The pointer leads into `ops`, so the recording
// must be kept in a variable for as long as it is used.
inline const RecordedOp* textOp(const std::vector<RecordedOp>& ops, const QString& text) {
    for (const auto& op : ops)
        if (op.kind == RecordedOp::Kind::text && op.text == text) return &op;
    return nullptr;
}

inline bool near(double a, double b, double tolerance = 1e-6) { return std::abs(a - b) <= tolerance; }

inline bool sameRect(const QRectF& a, const QRectF& b, double tolerance = 1e-6) {
    return near(a.x(), b.x(), tolerance) && near(a.y(), b.y(), tolerance) && near(a.width(), b.width(), tolerance) &&
           near(a.height(), b.height(), tolerance);
}

// The fill operations whose bounds are `rect`.
inline std::vector<RecordedOp> fillsAt(const std::vector<RecordedOp>& ops, const QRectF& rect, double tolerance = 1e-6) {
    return opsOf(ops, RecordedOp::Kind::fill, [&](const RecordedOp& op) { return sameRect(op.bounds, rect, tolerance); });
}

// The colour of a pixel as straight RGBA.
inline QColor pixel(const QImage& image, double x, double y) {
    // Takes pixels, not points, and drops the fraction: 249.3 reads column 249.
    return QColor::fromRgba(image.pixel(static_cast<int>(x), static_cast<int>(y)));
}

// Alpha is compared as well, and each channel may be off by the tolerance itself.
inline bool sameColour(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

inline std::string describe(const QColor& c) {
    return "rgba(" + std::to_string(c.red()) + ", " + std::to_string(c.green()) + ", " + std::to_string(c.blue()) + ", " +
           std::to_string(c.alpha()) + ")";
}

}  // namespace vel::testing
