#pragma once

#include "kit/media/PcmBuffer.hpp"
#include "kit/media/PixelBuffer.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace vel {

// Paints the test pattern: a synthetic desktop (gradient, menu strip, a
// window sliding right and jumping back every 240 frames) with the frame
// number in binary in 16 cells along the bottom edge, lowest bit on the
// left (lit cells yellow, others dark gray). Also makes the test tone.
class TestPatternGenerator {
public:
    static constexpr int counterCells = 16;

    // A size the pool cannot serve leaves the generator without frames.
    TestPatternGenerator(std::int64_t width, std::int64_t height);

    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    std::int64_t frameIndex() const { return frameIndex_; }

    // Frame number frameIndex() in a BGRA buffer from the pool; none without
    // a pool.
    std::shared_ptr<const PixelBuffer> nextFrame();

    // `frames` of a sine at `frequency` and amplitude 0.2, both channels of a
    // stereo float buffer, its phase counted from `startFrame`, so
    // consecutive blocks join without a click.
    static std::optional<PcmBuffer> tone(double sampleRate, std::int64_t frames, double frequency,
                                         std::int64_t startFrame);

private:
    std::int64_t width_;
    std::int64_t height_;
    std::unique_ptr<PixelBufferPool> pool_;
    std::int64_t frameIndex_ = 0;
};

}  // namespace vel
