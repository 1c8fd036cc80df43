/*
 * Writes the id and then the data with no length between them, so the payload's own end marks the
 * data's end.
 */
#include "kit/protocol/messages/IdPayload.hpp"

#include "kit/base/ByteReader.hpp"
#include "kit/base/ByteWriter.hpp"

namespace vel {

Bytes encodeIdPayload(std::uint32_t id, ByteSpan data) {
    ByteWriter w(4 + data.size());
    w.u32(id).bytes(data);
    return w.take();
}

std::pair<std::uint32_t, Bytes> decodeIdPayload(ByteSpan payload) {
    ByteReader r(payload);
    const auto id = r.u32();
    return {id, r.rest()};
}

}  // namespace vel
