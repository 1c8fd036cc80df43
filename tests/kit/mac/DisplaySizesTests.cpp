#include "kit/mac/DisplaySizes.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

using Mode = DisplaySizes::Mode;

Mode plain(std::int64_t w, std::int64_t h, double hz = 60) { return {w, h, w, h, hz}; }
Mode hiDPI(std::int64_t w, std::int64_t h, double hz = 60) { return {w, h, w * 2, h * 2, hz}; }

struct Case {
    const char* name;
    Mode current;
    std::vector<Mode> candidates;
    std::optional<Mode> expected;
};

TEST(DisplaySizes, ChoosesTheLargerLookingMode) {
    const std::vector<Mode> sixteenNine{plain(2560, 1440), plain(1920, 1080), plain(1600, 900), plain(1280, 720),
                                        plain(1024, 576)};
    const std::vector<Case> cases{
        {"a short side below 1100 is left alone", plain(1440, 900), {plain(1280, 800), plain(1152, 720)}, std::nullopt},
        {"closest to 956 among the 16:9 modes", plain(2560, 1440), sixteenNine, plain(1600, 900)},
        {"HiDPI wins over a closer plain mode", plain(2560, 1440), {plain(1600, 900), hiDPI(1920, 1080)},
         hiDPI(1920, 1080)},
        {"equal distance: the current refresh rate wins", plain(2560, 1440, 60),
         {plain(1600, 900, 75), plain(1600, 900, 60)}, plain(1600, 900, 60)},
        {"equal refresh: the larger pixel area wins", plain(2560, 1440),
         {Mode{1600, 900, 1600, 900, 60}, Mode{1600, 900, 3000, 1700, 60}}, Mode{1600, 900, 3000, 1700, 60}},
        {"just inside 2 % is a candidate", plain(1600 * 16, 900 * 16), {plain(1631, 900)}, plain(1631, 900)},
        // 1600 × 900 is 16:9; at 1632 × 900 the aspect is exactly 2 % off.
        {"an aspect exactly 2 % off is no candidate", plain(1600 * 16, 900 * 16), {plain(1632, 900)}, std::nullopt},
        {"nothing smaller: none", plain(2048, 1152), {plain(2048, 1152), plain(2560, 1440)}, std::nullopt},
        {"the dummy's 2048 × 1152 takes 1600 × 900", plain(2048, 1152), sixteenNine, plain(1600, 900)},
        {"1920 × 1080 offers nothing", plain(1920, 1080), sixteenNine, std::nullopt},
        {"below 717 points is too small", plain(2560, 1440), {plain(1024, 576)}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplaySizes::larger(c.current, c.candidates), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace vel
