#pragma once

#include "kit/media/PixelBuffer.hpp"

#include <QImage>

namespace vel {

// A captured picture as an RGB image for the self-test's arithmetic: BGRA
// pictures as they are, NV12 ones (BT.601, video range) converted per
// pixel. A null image for no picture. Any thread.
QImage imageOf(const PixelBuffer* picture);

}  // namespace vel
