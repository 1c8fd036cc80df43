/*
 * Converts between bytes and base64 text, three bytes to four characters of six bits each. The
 * encoder indexes the alphabet, and the decoder uses a reverse table built from it at compile
 * time, so the two cannot drift apart. Each byte string has exactly one text that the decoder
 * accepts.
 */
#include "kit/base/Base64.hpp"

#include <array>

namespace vel {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeTable() {
    std::array<std::int8_t, 256> table{};
    // -1 marks characters outside the alphabet. "=" is one of them, so padding before the end
    // fails the ordinary lookup.
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto table = makeTable();

}  // namespace

std::string base64Encode(ByteSpan bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    const std::size_t left = bytes.size() - i;
    if (left == 1) {
        // Eight bits fill one character and a third of the next, the rest being zero: 0xFF gives
        // indexes 63 and 48, hence "/w==".
        const std::uint32_t v = bytes[i] << 16;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out += "==";
    } else if (left == 2) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // The size is a nonzero multiple of four here, so size() - 2 is in range.
    if (!text.empty() && text.back() == '=') padding = (text[text.size() - 2] == '=') ? 2 : 1;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (last && k >= 4 - padding) {
                if (c != '=') return std::nullopt;
                v <<= 6;
                continue;
            }
            const auto d = table[static_cast<unsigned char>(c)];
            if (d < 0) return std::nullopt;
            v = (v << 6) | static_cast<std::uint32_t>(d);
        }
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (last && padding == 2) {
            // "/w==" gives v = 0xFF0000 and passes; "/x==" gives 0xFF1000 and is refused, as it
            // would decode to the same byte.
            if ((v & 0xFFFF) != 0) return std::nullopt;
            break;
        }
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (last && padding == 1) {
            // Three characters carry 18 bits for two bytes; the two spare bits land in the low
            // byte of v.
            if ((v & 0xFF) != 0) return std::nullopt;
            break;
        }
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

}  // namespace vel
