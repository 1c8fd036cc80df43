#pragma once

#include "kit/base/Bytes.hpp"

#include <cstdint>
#include <utility>

namespace vel {

// The layout shared by file chunks and display previews: a big-endian u32
// id, then every remaining byte (possibly none).
Bytes encodeIdPayload(std::uint32_t id, ByteSpan data);
// Throws ByteReader::Failure when fewer than 4 bytes are given.
std::pair<std::uint32_t, Bytes> decodeIdPayload(ByteSpan payload);

}  // namespace vel
