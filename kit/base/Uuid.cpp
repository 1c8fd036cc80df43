/*
 * Makes random UUIDs and converts them to and from 36-character text. Both directions take the 16
 * bytes in written order, with dashes after bytes 4, 6, 8 and 10, so written text reads back as an
 * equal value.
 */
#include "kit/base/Uuid.hpp"

#include "kit/base/Bytes.hpp"

#include <algorithm>

namespace vel {

Uuid Uuid::random() {
    auto fresh = randomBytes(16);
    std::array<std::uint8_t, 16> bytes{};
    std::copy(fresh.begin(), fresh.end(), bytes.begin());
    // Sets the version 4 and variant bits and keeps the other 122 random: AB in byte 6 becomes 4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // The exact length keeps text[i + 1] in range: the groups have even lengths, so the last pair
    // sits at 34 and 35, and exactly 16 bytes are filled.
    if (text.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t at = 0;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int high = nibble(text[i]), low = nibble(text[i + 1]);
        if (high < 0 || low < 0 || i + 1 == 8 || i + 1 == 13 || i + 1 == 18 || i + 1 == 23) return std::nullopt;
        bytes[at++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::text() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[bytes_[i] >> 4]);
        out.push_back(digits[bytes_[i] & 0x0F]);
    }
    return out;
}

}  // namespace vel
