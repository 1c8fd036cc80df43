#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/media/PixelBuffer.hpp"

#include <optional>

namespace vel {

// The picture as a baseline JPEG of the same size at `quality` (1…100);
// BGRA and NV12 alike. None when it cannot be encoded. Any thread.
std::optional<Bytes> encodeJPEG(const PixelBuffer& picture, int quality);

}  // namespace vel
