/*
 * Frames file data with its transfer's id through the shared id layout, and the end of a file as
 * four bytes of id with nothing after it.
 */
#include "kit/protocol/messages/FileChunk.hpp"

#include "kit/base/ByteReader.hpp"
#include "kit/base/ByteWriter.hpp"
#include "kit/protocol/messages/IdPayload.hpp"

namespace vel {

Bytes FileChunk::encode(std::uint32_t id, ByteSpan data) { return encodeIdPayload(id, data); }

FileChunk FileChunk::decode(ByteSpan payload) {
    auto [id, data] = decodeIdPayload(payload);
    return {id, std::move(data)};
}

Bytes FileEnd::encode(std::uint32_t id) { return ByteWriter(4).u32(id).take(); }

std::uint32_t FileEnd::decode(ByteSpan payload) { return ByteReader(payload).u32(); }

}  // namespace vel
