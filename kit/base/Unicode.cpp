/*
 * Decodes, checks, encodes and trims UTF-8 on top of one scanner, which tells how many bytes to
 * consume at a position, whether they form a whole character, and its value. The lossy decoder and
 * the validity check walk the text by that count, which is at least 1, so their loops end.
 * Trimming decodes single characters from both ends. Nothing is kept between calls.
 */
#include "kit/base/Unicode.hpp"

namespace vel {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Length of the well-formed prefix of a sequence starting at `i` (0 when the
// lead byte itself is ill-formed), and whether the whole sequence is there.
// Follows the table of well-formed UTF-8 byte sequences (Unicode 3.9, D92).
struct Scan {
    std::size_t consumed;
    bool complete;
    char32_t value;
};

// Reads p[0] unchecked, so n must be at least 1; the callers test their position first.
Scan scan(const std::uint8_t* p, std::size_t n) {
    const std::uint8_t b0 = p[0];
    if (b0 < 0x80) return {1, true, b0};
    std::size_t need;
    std::uint8_t lo = 0x80, hi = 0xBF;
    char32_t value;
    // C0 and C1 are left out because they could only start overlong forms of values below 0x80.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        value = b0 & 0x0F;
        // After E0, a second byte below A0 would be overlong; after ED, one above 9F would give a
        // surrogate.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        value = b0 & 0x07;
        // After F0, a second byte below 90 would be overlong; after F4, one above 8F would pass
        // U+10FFFF.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {1, false, 0};
    }
    std::size_t i = 1;
    for (; i <= need; ++i) {
        if (i >= n) return {i, false, 0};
        const std::uint8_t b = p[i];
        const std::uint8_t low = (i == 1) ? lo : 0x80;
        const std::uint8_t high = (i == 1) ? hi : 0xBF;
        // The offending byte is not consumed, so it is scanned again as a lead: E2 82 41 consumes
        // 2 bytes, then reads 41 as "A".
        if (b < low || b > high) return {i, false, 0};
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (b & 0x3F);
    }
    return {i, true, value};
}

}  // namespace

// Does not check c, so the caller must pass a Unicode scalar value. U+FFFD takes the three-byte
// branch and becomes EF BF BD.
void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string decodeUTF8Lossy(ByteSpan bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto s = scan(bytes.data() + i, n - i);
        if (s.complete) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), s.consumed);
        } else {
            appendUTF8(out, replacement);
        }
        i += s.consumed;
    }
    return out;
}

bool isValidUTF8(std::string_view text) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto s = scan(p + i, text.size() - i);
        if (!s.complete) return false;
        i += s.consumed;
    }
    return true;
}

std::optional<DecodedChar> decodeUTF8At(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return std::nullopt;
    const auto s = scan(reinterpret_cast<const std::uint8_t*>(text.data()) + offset, text.size() - offset);
    if (!s.complete) return std::nullopt;
    return DecodedChar{s.value, s.consumed};
}

bool isWhitespaceOrNewline(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
        case 0x20: case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trimWhitespaceAndNewlines(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const auto c = decodeUTF8At(text, start);
        // Text that is all white space moves start to the end, so the second loop never runs and
        // the result is empty.
        if (!c || !isWhitespaceOrNewline(c->value)) break;
        start += c->length;
    }
    std::size_t end = text.size();
    while (end > start) {
        // Step back to the lead byte of the last character.
        std::size_t lead = end - 1;
        while (lead > start && (static_cast<std::uint8_t>(text[lead]) & 0xC0) == 0x80 && end - lead < 4) --lead;
        const auto c = decodeUTF8At(text, lead);
        // The character must reach exactly to end. In "a", 20, 80 the step back finds the space,
        // but 1 + 1 is not 3, so the stray 80 stops the trimming.
        if (!c || lead + c->length != end || !isWhitespaceOrNewline(c->value)) break;
        end = lead;
    }
    return text.substr(start, end - start);
}

}  // namespace vel
