// Cursor shapes come from the host: decoding gives a shape or a typed error,
// and a shape whose numbers are not NaN writes back the same bytes.
#include "kit/base/ByteReader.hpp"
#include "kit/media/CursorShape.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

using namespace vel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<CursorShape> shape;
    try {
        shape = CursorShape::decode(ByteSpan(data, size));
    } catch (const ByteReader::Failure&) {
        if (size >= 16) __builtin_trap();
        return 0;
    }
    if (shape->png.size() != size - 16) __builtin_trap();
    const bool exact = !std::isnan(shape->hotspot.x) && !std::isnan(shape->hotspot.y) &&
                       !std::isnan(shape->size.width) && !std::isnan(shape->size.height);
    if (exact && shape->encoded() != Bytes(data, data + size)) __builtin_trap();
    return 0;
}
