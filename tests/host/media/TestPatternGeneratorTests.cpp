/*
 * Draws frames and tone blocks with the test pattern generator and checks single pixels and
 * samples against computed values. Pixel checks go through at(), which takes y from the bottom
 * edge; cellLit() builds on it to read the counter strip. Frames come in sequence from one
 * generator, so a frame's number is the count of nextFrame() calls before it.
 */
#include "host/media/TestPatternGenerator.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// Flips y, since row 0 in memory is the top: at height 800, y 799 reads row 0. Bytes are stored
// blue first, hence p[2] for red. Nothing is clamped, so x and y must lie inside the picture.
Rgba at(const PixelBuffer& image, double x, double yFromBottom) {
    const int column = static_cast<int>(x);
    const int row = image.height() - 1 - static_cast<int>(yFromBottom);
    const std::uint8_t* p = image.data(0) + static_cast<std::ptrdiff_t>(row) * image.bytesPerRow(0) + column * 4;
    return {p[2], p[1], p[0], p[3]};
}

constexpr Rgba lit{255, 204, 0, 255};
constexpr Rgba dark{51, 51, 51, 255};
constexpr Rgba window{250, 250, 250, 255};

// Sixteen cells span the width. At 1280 a cell is 80 wide, so cell 0 is sampled at x 39, near its
// middle and clear of its borders.
bool cellLit(const PixelBuffer& image, int cell) {
    const Rgba colour = at(image, (cell + 0.5) * image.width() * 0.0625 - 1, 0.01 * image.height());
    EXPECT_TRUE(colour == lit || colour == dark) << colour.r << "," << colour.g << "," << colour.b;
    return colour == lit;
}

TEST(TestPatternDrawing, CounterCellsShowTheFrameNumber) {
    TestPatternGenerator generator(1280, 800);
    std::vector<std::shared_ptr<const PixelBuffer>> frames;
    for (int n = 0; n <= 5; ++n) frames.push_back(generator.nextFrame());
    EXPECT_EQ(generator.frameIndex(), 6);
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(cellLit(*frames[0], i)) << i;
    // 5 is binary 101, so cells 0 and 2 are lit: the lowest bit is leftmost.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(cellLit(*frames[5], i), i == 0 || i == 2) << i;
    // Every pixel is opaque.
    EXPECT_EQ(at(*frames[0], 640, 400).a, 255);
    EXPECT_EQ(at(*frames[0], 0, 799).a, 255);
}

TEST(TestPatternDrawing, WindowSlidesAndJumpsBackEvery240Frames) {
    TestPatternGenerator generator(1280, 800);
    std::shared_ptr<const PixelBuffer> frame;
    std::vector<std::shared_ptr<const PixelBuffer>> kept;
    for (int n = 0; n <= 240; ++n) {
        frame = generator.nextFrame();
        if (n == 0 || n == 120 || n == 240) kept.push_back(frame);
    }
    // Just inside the window's left edge at frame 0 and 240; at frame 120 it
    // has moved 0.2·w to the right.
    EXPECT_EQ(at(*kept[0], 0.1 * 1280 + 2, 0.4 * 800), window);
    EXPECT_NE(at(*kept[0], 0.1 * 1280 - 2, 0.4 * 800), window);
    EXPECT_EQ(at(*kept[2], 0.1 * 1280 + 2, 0.4 * 800), window);
    EXPECT_NE(at(*kept[1], 0.1 * 1280 + 2, 0.4 * 800), window);
    EXPECT_EQ(at(*kept[1], 0.3 * 1280 + 2, 0.4 * 800), window);
}

TEST(TestPatternDrawing, GradientAndMenuStrip) {
    TestPatternGenerator generator(640, 400);
    const auto frame = generator.nextFrame();
    // Just above the counter at the left edge is the gradient's first
    // colour; top-right, under the menu strip, its last one seen through 85 %
    // gray.
    const Rgba corner = at(*frame, 0, 0.025 * 400);
    EXPECT_NEAR(corner.r, 26, 2);
    EXPECT_NEAR(corner.g, 46, 2);
    EXPECT_NEAR(corner.b, 107, 2);
    const Rgba menu = at(*frame, 639, 399);
    // Red comes to about 222: 205.9 from the strip plus 16.1 of the gradient showing through.
    EXPECT_NEAR(menu.r, 0.95 * 255 * 0.85 + 0.42 * 255 * 0.15, 3);
    EXPECT_NEAR(menu.b, 0.95 * 255 * 0.85 + 0.55 * 255 * 0.15, 3);
}

TEST(TestPatternDrawing, ImpossibleSizesGiveNoFrames) {
    EXPECT_FALSE(TestPatternGenerator(0, 200).nextFrame());
    EXPECT_FALSE(TestPatternGenerator(320, 100'000).nextFrame());
}

TEST(TestPatternTone, RefusesWhatCannotBeMade) {
    EXPECT_FALSE(TestPatternGenerator::tone(48000, -1, 440, 0));
    EXPECT_FALSE(TestPatternGenerator::tone(0, 480, 440, 0));
    // Zero frames is a valid, empty block, unlike a negative count or a zero rate.
    const auto empty = TestPatternGenerator::tone(48000, 0, 440, 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->frameLength(), 0);
    const auto block = TestPatternGenerator::tone(48000, 480, 440, 0);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->floatData(0)[0], 0.0f);
    EXPECT_EQ(block->format(), *velPCMFormat(48000, 2));
}

}  // namespace
}  // namespace vel
