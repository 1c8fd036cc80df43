#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

// Lowercase two-digit hexadecimal form, no separators ("000aff").
std::string hexString(ByteSpan bytes);

// `count` bytes from the system's cryptographically secure generator. A
// generator that fails aborts the process: predictable key material is worse
// than no process at all. A negative count is a caller error and aborts too.
Bytes randomBytes(std::int64_t count);

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string_view textOf(ByteSpan bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Constant-time comparison for secrets and tags.
bool constantTimeEqual(ByteSpan a, ByteSpan b);

}  // namespace vel
