#include "kit/media/CaptureOutputSize.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vel {
namespace {

TEST(CaptureOutputSize, Table) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double w, h, rw, rh, c;
        Size expected;
    };
    const Case cases[] = {
        {3024, 1964, 2556, 1179, 4096, {1814, 1178}},
        {3024, 1964, 1179, 2556, 4096, {1178, 766}},
        {5120, 2880, 10000, 10000, 4096, {3966, 2230}},  // the pixel budget binds
        {3840, 2160, 5000, 5000, 4096, {3840, 2160}},    // never enlarged to fill the request
        {1280, 800, 100, 100, 4096, {320, 200}},
        {200, 100, 2556, 1179, 4096, {400, 200}},  // the height floor enlarges both sides
        {2880, 1800, 2556, 1179, 1920, {1886, 1178}},
        {2880, 1800, 3000, 2000, 1920, {1920, 1200}},
        {2880, 1800, 390, 844, 1920, {390, 244}},
        {0, 1800, 2556, 1179, 4096, {1280, 800}},
        {2880, nan, 2556, 1179, 4096, {1280, 800}},
        {-5, 10, 2556, 1179, 4096, {1280, 800}},
        {2880, 1800, nan, nan, 1920, {320, 200}},  // a broken request counts as the smallest
        {2880, 1800, 1280, 800, nan, {1280, 800}},
        {1, 1, 1, 1, 4096, {320, 320}},  // both floors apply to a square source
    };
    for (const auto& c : cases) {
        const Size size = captureOutputSize(c.w, c.h, c.rw, c.rh, c.c);
        EXPECT_EQ(size, c.expected) << c.w << "x" << c.h << " asking " << c.rw << "x" << c.rh << " C " << c.c << " gave "
                                    << size.width << "x" << size.height;
    }
}

}  // namespace
}  // namespace vel
