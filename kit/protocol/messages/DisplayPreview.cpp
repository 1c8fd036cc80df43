/*
 * Pairs a JPEG with its display's id through the shared id layout.
 */
#include "kit/protocol/messages/DisplayPreview.hpp"

#include "kit/protocol/messages/IdPayload.hpp"

namespace vel {

Bytes DisplayPreview::encode(std::uint32_t display, ByteSpan jpeg) { return encodeIdPayload(display, jpeg); }

DisplayPreview DisplayPreview::decode(ByteSpan payload) {
    auto [display, jpeg] = decodeIdPayload(payload);
    // Without std::move the binding would be copied.
    return {display, std::move(jpeg)};
}

}  // namespace vel
