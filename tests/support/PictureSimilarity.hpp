/*
 * Scores how alike two pictures look by comparing brightness only. Each picture is first turned
 * into a tightly packed plane of luma values, then the two planes are compared window by window
 * and the scores averaged. Colour differences that leave luma unchanged do not show in the result.
 */
#pragma once

#include "kit/media/PixelBuffer.hpp"

#include <cstddef>
#include <vector>

namespace vel::testing {

// The luma of an NV12 or BGRA picture, in video range.
inline std::vector<double> lumaOf(const PixelBuffer& picture) {
    std::vector<double> luma(std::size_t(picture.width()) * std::size_t(picture.height()));
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.format() == PixelFormat::nv12) {
                // Rows in the buffer may be padded, so reading steps by `bytesPerRow` while the
                // result steps by width.
                luma[std::size_t(y * picture.width() + x)] = picture.data(0)[y * picture.bytesPerRow(0) + x];
            } else {
                const auto* p = picture.data(0) + y * picture.bytesPerRow(0) + x * 4;
                // Bytes are in B, G, R order. Black gives 16 and white about 235, the range NV12
                // luma uses, so the two formats can be compared.
                luma[std::size_t(y * picture.width() + x)] = 16 + 0.257 * p[2] + 0.504 * p[1] + 0.098 * p[0];
            }
        }
    }
    return luma;
}

// Structural similarity of two luma planes, over 8×8 windows: 1 for the
// same picture, lower the coarser one of them is.
inline double ssim(const std::vector<double>& a, const std::vector<double>& b, int width, int height) {
    // These keep the quotient defined when both windows are black or flat, where the means or
    // variances are zero.
    constexpr double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double total = 0;
    int windows = 0;
    // Windows overlap by half: a 16×16 plane has starts 0, 4 and 8 each way, so 9 windows. Both
    // sides must be at least 8, or there is no window to average.
    for (int y = 0; y + 8 <= height; y += 4) {
        for (int x = 0; x + 8 <= width; x += 4) {
            double ma = 0, mb = 0;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    ma += a[std::size_t((y + j) * width + x + i)];
                    mb += b[std::size_t((y + j) * width + x + i)];
                }
            ma /= 64;
            mb /= 64;
            double va = 0, vb = 0, cov = 0;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    const double da = a[std::size_t((y + j) * width + x + i)] - ma;
                    const double db = b[std::size_t((y + j) * width + x + i)] - mb;
                    va += da * da;
                    vb += db * db;
                    cov += da * db;
                }
            va /= 63;
            vb /= 63;
            cov /= 63;
            // Equal windows make both products the same, giving 1. Flat windows of 16 and 235 have
            // no variance, so only the means count: about 7527 / 55488, or 0.14.
            total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    }
    return total / windows;
}

// The similarity of two pictures of one size.
inline double similarity(const PixelBuffer& a, const PixelBuffer& b) {
    return ssim(lumaOf(a), lumaOf(b), a.width(), a.height());
}

}  // namespace vel::testing
