/*
 * Hexadecimal text, random bytes and comparison of secrets, the last two resting on OpenSSL.
 */
#include "kit/base/Bytes.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vel {

std::string hexString(ByteSpan bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0f]);
    }
    return out;
}

Bytes randomBytes(std::int64_t count) {
    // RAND_bytes takes its length as an int, so a larger count would not survive the cast below.
    if (count < 0 || static_cast<std::uint64_t>(count) > std::numeric_limits<int>::max()) {
        std::fprintf(stderr, "randomBytes: invalid count %lld\n", static_cast<long long>(count));
        std::abort();
    }
    Bytes out(static_cast<std::size_t>(count));
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
        std::fprintf(stderr, "randomBytes: the system's random generator failed\n");
        std::abort();
    }
    return out;
}

bool constantTimeEqual(ByteSpan a, ByteSpan b) {
    // CRYPTO_memcmp takes one length for both sides, so unequal sizes must be settled first; only
    // the contents are compared in constant time.
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace vel
