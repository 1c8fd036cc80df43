/*
 * Paints numbered test frames with Qt straight into pooled pixel buffers, and computes blocks of a
 * sine tone. What a frame shows depends only on its size and the frame index, which moves on once
 * the frame is painted. The tone keeps no state, so its caller passes the position. Nothing here
 * locks, so calls to nextFrame on one generator must not overlap.
 */
#include "host/media/TestPatternGenerator.hpp"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <limits>
#include <numbers>

namespace vel {

namespace {

QColor gray(double level, double alpha = 1.0) { return QColor::fromRgbF(float(level), float(level), float(level), float(alpha)); }

}  // namespace

TestPatternGenerator::TestPatternGenerator(std::int64_t width, std::int64_t height) : width_(width), height_(height) {
    // Checked before the casts to int, which could not hold a larger value. A refused size leaves
    // `pool_` null, and nextFrame then returns null.
    if (width >= 1 && height >= 1 && width <= std::numeric_limits<int>::max() &&
        height <= std::numeric_limits<int>::max()) {
        pool_ = PixelBufferPool::make(PixelFormat::bgra, static_cast<int>(width), static_cast<int>(height));
    }
}

std::shared_ptr<const PixelBuffer> TestPatternGenerator::nextFrame() {
    if (!pool_) return nullptr;
    auto buffer = pool_->buffer();
    // Premultiplied ARGB32 is B, G, R, A in memory on this little-endian
    // machine: exactly the buffer's layout, painted in place.
    QImage image(buffer->data(0), buffer->width(), buffer->height(), buffer->bytesPerRow(0),
                 QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // The index has not moved yet, so the next call tries the same frame number again.
    if (!painter.isActive()) return nullptr;

    const double w = static_cast<double>(width_);
    const double h = static_cast<double>(height_);
    const std::int64_t n = frameIndex_;
    // The pattern is laid out from the bottom-left corner, y upwards; Qt
    // counts rows from the top.
    const auto fill = [&](double x, double y, double width, double height, const QBrush& brush) {
        painter.fillRect(QRectF(x, h - y - height, width, height), brush);
    };

    // These points are in Qt's own coordinates, not those of `fill`: from the bottom-left corner
    // to the top-right.
    QLinearGradient background(QPointF(0, h), QPointF(w, 0));
    background.setColorAt(0, QColor::fromRgbF(0.1f, 0.18f, 0.42f));
    background.setColorAt(1, QColor::fromRgbF(0.42f, 0.2f, 0.55f));
    fill(0, 0, w, h, background);

    // With h = 1200 the strip has y = 1158 and height 42, which `fill` turns into row 1200 - 1158
    // - 42 = 0, the top.
    fill(0, h - 0.035 * h, w, 0.035 * h, gray(0.95, 0.85));

    // With w = 1920 the left edge is at 192 for frame 0, 576 for frame 120 and 956.8 for frame
    // 239, then at 192 again for frame 240.
    const double windowX = (0.1 + 0.4 * static_cast<double>(n % 240) / 240.0) * w;
    const double windowY = 0.3 * h;
    const double windowWidth = 0.4 * w;
    const double windowHeight = 0.45 * h;
    fill(windowX, windowY, windowWidth, windowHeight, gray(0.98));
    fill(windowX, windowY + windowHeight - 0.04 * h, windowWidth, 0.04 * h, gray(0.85));

    const QColor lit = QColor::fromRgbF(1.0f, 0.8f, 0.0f);
    const QColor dark = gray(0.2);
    for (int i = 0; i < counterCells; ++i) {
        // Frame 5 lights cells 0 and 2. Only the low 16 bits are shown, so frame 65536 looks like
        // frame 0 here. Each cell is a sixteenth of the width, less 2 pixels that leave a gap to
        // the next.
        const bool on = ((n >> i) & 1) != 0;
        fill(i * w * 0.0625, 0, 0.0625 * w - 2, 0.02 * h, on ? lit : dark);
    }
    painter.end();

    ++frameIndex_;
    return buffer;
}

std::optional<PcmBuffer> TestPatternGenerator::tone(double sampleRate, std::int64_t frames, double frequency,
                                                    std::int64_t startFrame) {
    if (frames < 0 || frames > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    const auto format = velPCMFormat(sampleRate, 2);
    if (!format) return std::nullopt;
    auto buffer = PcmBuffer::make(*format, frames);
    if (!buffer) return std::nullopt;
    buffer->setFrameLength(frames);
    float* left = buffer->floatData(0);
    float* right = buffer->floatData(1);
    for (std::int64_t i = 0; i < frames; ++i) {
        // At 48000 Hz, 480 frames of 440 Hz hold 4.4 periods, so a block that began again at phase
        // zero would break the wave.
        const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(startFrame + i) / sampleRate;
        const auto sample = static_cast<float>(std::sin(phase) * 0.2);
        left[i] = sample;
        right[i] = sample;
    }
    return buffer;
}

}  // namespace vel
