/*
 * Picks one scale for both sides of a captured picture, so its aspect holds up to the rounding.
 * Upper limits shrink the scale first, then the minimum size may raise it, and the sides are made
 * even last.
 */
#include "kit/media/CaptureOutputSize.hpp"

#include <cmath>

namespace vel {

namespace {

constexpr double pixelBudget = 8'847'360;  // 4096 × 2160
constexpr double minimumWidth = 320;
constexpr double minimumHeight = 200;

double evenSide(double value) {
    double side = std::round(value);
    // Odd sides go down, not up: 321 becomes 320.
    if (std::fmod(side, 2) != 0) side -= 1;
    return side < 3 ? 2 : side;
}

}  // namespace

Size captureOutputSize(double sourceWidth, double sourceHeight, double requestedWidth, double requestedHeight,
                       double largestSide) {
    // Written as a negated comparison so that a not-a-number source also gets the default size.
    if (!(sourceWidth > 0) || !(sourceHeight > 0)) return {1280, 800};
    // fmin/fmax pass over a not-a-number, so a broken request or bound
    // drops out of the choice instead of poisoning it.
    const double fit = std::fmin(std::fmax(requestedWidth, minimumWidth) / sourceWidth,
                                 std::fmax(requestedHeight, minimumHeight) / sourceHeight);
    double scale = std::sqrt(pixelBudget / (sourceWidth * sourceHeight));
    // A 3840 × 2160 source with a request of 1920 × 1080 and a bound of 1600 has a fit of 0.5, but
    // 1600 / 3840 is smaller and gives 1600 × 900.
    scale = std::fmin(scale, largestSide / std::fmax(sourceWidth, sourceHeight));
    scale = std::fmin(scale, 1.0);
    scale = std::fmin(scale, fit);
    // The minimums follow every upper limit so that none can undo them. A 1000 × 100 source ends
    // at scale 2, giving 2000 × 200.
    scale = std::fmax(scale, minimumWidth / sourceWidth);
    scale = std::fmax(scale, minimumHeight / sourceHeight);
    return {evenSide(sourceWidth * scale), evenSide(sourceHeight * scale)};
}

}  // namespace vel
