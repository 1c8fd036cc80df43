#include "platform/capture/DisplayCompositor.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace vel {
namespace {

// A part's picture of one colour, B, G, R, X with a junk X byte.
std::vector<std::uint8_t> filled(int width, int height, std::uint32_t rgb) {
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = std::uint8_t(rgb);
        pixels[i + 1] = std::uint8_t(rgb >> 8);
        pixels[i + 2] = std::uint8_t(rgb >> 16);
        pixels[i + 3] = 7;
    }
    return pixels;
}

std::uint32_t pixel(const PixelBuffer& picture, int x, int y) {
    const auto* p = picture.data(0) + std::ptrdiff_t(y) * picture.bytesPerRow(0) + x * 4;
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// Box scaling may move a channel by a step or two.
bool near(std::uint32_t seen, std::uint32_t argb) {
    for (int shift : {0, 8, 16, 24}) {
        if (std::abs(int(seen >> shift & 0xff) - int(argb >> shift & 0xff)) > 3) return false;
    }
    return true;
}

struct DisplayCompositorTest : ::testing::Test {
    // A 400 × 300 display, and a 200 × 100 one above and to its left.
    DisplayCompositorTest() { compositor.setDisplays({{0, 0, 400, 300}, {-200, -100, 200, 100}}, {4000, 4000}, start); }
    void store(std::size_t part, std::uint32_t rgb) {
        const auto& b = compositor.partBounds(part);
        const auto pixels = filled(int(b.width), int(b.height), rgb);
        compositor.store(part, pixels.data(), int(b.width), int(b.height), int(b.width) * 4);
    }
    TimePoint start = TimePoint{} + std::chrono::hours(1);
    DisplayCompositor compositor;
};

TEST_F(DisplayCompositorTest, PlacesEachDisplayOnBlack) {
    store(0, 0xff0000);
    store(1, 0x0000ff);
    const auto picture = compositor.composite(start);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->format(), PixelFormat::bgra);
    EXPECT_EQ(picture->width(), 600);
    EXPECT_EQ(picture->height(), 400);
    EXPECT_EQ(pixel(*picture, 50, 50), 0xff0000ffu);    // the upper left display
    EXPECT_EQ(pixel(*picture, 599, 399), 0xffff0000u);  // the main display, bottom right
    EXPECT_EQ(pixel(*picture, 50, 250), 0xff000000u);   // under the small display: black
    EXPECT_EQ(pixel(*picture, 500, 50), 0xff000000u);
}

TEST_F(DisplayCompositorTest, TheFirstPictureWaitsHalfASecondForEveryDisplay) {
    store(0, 0xff0000);
    EXPECT_EQ(compositor.waitsUntil(start), start + seconds(0.5));
    EXPECT_FALSE(compositor.composite(start + seconds(0.4)));
    const auto late = compositor.composite(start + seconds(0.5));
    ASSERT_TRUE(late);
    EXPECT_EQ(pixel(*late, 50, 50), 0xff000000u);  // still without a picture: black
    store(1, 0x00ff00);
    EXPECT_EQ(pixel(*compositor.composite(start + seconds(0.6)), 50, 50), 0xff00ff00u);
}

TEST_F(DisplayCompositorTest, GrabsOnlyDamagedDisplaysAgain) {
    store(0, 0xff0000);
    store(1, 0x0000ff);
    EXPECT_TRUE(compositor.partsToGrab().empty());
    EXPECT_FALSE(compositor.damage({1000, 1000, 10, 10}));
    EXPECT_TRUE(compositor.damage({390, 290, 20, 20}));
    EXPECT_EQ(compositor.partsToGrab(), std::vector<std::size_t>{0});
    compositor.damageAll();
    EXPECT_EQ(compositor.partsToGrab().size(), 2u);
}

TEST_F(DisplayCompositorTest, ScalesPartsIntoTheirSize) {
    compositor.setMaxPixels({450, 450});  // three quarters of the size
    EXPECT_EQ(compositor.layout().outputSize, (Size{450, 300}));
    EXPECT_EQ(compositor.partsToGrab().size(), 2u);  // resized parts need new pictures
    store(0, 0xff0000);
    store(1, 0x0000ff);
    const auto picture = compositor.composite(start);
    ASSERT_TRUE(picture);
    // Parts of 300 × 224 at (150, 75) and 150 × 74 at the origin (even sides).
    EXPECT_TRUE(near(pixel(*picture, 449, 298), 0xffff0000u));
    EXPECT_TRUE(near(pixel(*picture, 150, 75), 0xffff0000u));
    EXPECT_TRUE(near(pixel(*picture, 149, 73), 0xff0000ffu));
    EXPECT_EQ(pixel(*picture, 100, 100), 0xff000000u);
    EXPECT_EQ(pixel(*picture, 449, 299), 0xff000000u);
    compositor.setMaxPixels({450, 450});
    EXPECT_TRUE(compositor.partsToGrab().empty());  // same sizes: the pictures stay
}

}  // namespace
}  // namespace vel
