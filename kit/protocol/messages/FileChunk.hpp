#pragma once

#include "kit/base/Bytes.hpp"

#include <cstdint>

namespace vel {

// The next piece of a file: the transfer's id, then the bytes.
struct FileChunk {
    // The phone sends pieces of at most this many bytes; the host takes any.
    static constexpr std::int64_t size = 262'144;

    std::uint32_t id = 0;
    Bytes data;

    static Bytes encode(std::uint32_t id, ByteSpan data);
    // Throws ByteReader::Failure below 4 bytes.
    static FileChunk decode(ByteSpan payload);

    bool operator==(const FileChunk&) const = default;
};

// The end of a file: the transfer's id alone.
struct FileEnd {
    static Bytes encode(std::uint32_t id);
    // Throws ByteReader::Failure below 4 bytes; anything after the id is ignored.
    static std::uint32_t decode(ByteSpan payload);
};

}  // namespace vel
