#include "host/engine/files/DownloadName.hpp"

#include "kit/base/Unicode.hpp"

namespace vel {

namespace {

std::string_view lastComponent(std::string_view name) {
    while (!name.empty() && name.back() == '/') name.remove_suffix(1);
    const auto slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// ":" would read as a folder separator in some file managers, and control
// characters (NUL, line breaks) have no place in a name shown to a person.
std::string replacingUnsafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto decoded = decodeUTF8At(text, i);
        const char32_t c = decoded ? decoded->value : U'\uFFFD';
        appendUTF8(out, c == U':' || isControl(c) ? U'-' : c);
        i += decoded ? decoded->length : 1;
    }
    return out;
}

// The longest prefix of at most `limit` bytes that ends between characters.
std::string cutAtCharacter(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace

DownloadName DownloadName::from(std::string_view offered) {
    std::string name = replacingUnsafe(trimWhitespaceAndNewlines(decodeUTF8Lossy(lastComponent(offered))));
    if (name.empty() || name.front() == '.') name.insert(0, fallback);
    name = cutAtCharacter(std::move(name), maxBytes);

    DownloadName result;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
        result.base = std::move(name);
    } else {
        result.base = name.substr(0, dot);
        result.extension = name.substr(dot + 1);
    }
    return result;
}

std::string DownloadName::numbered(int number) const {
    std::string name = base;
    if (number > 1) name += " " + std::to_string(number);
    if (!extension.empty()) name += "." + extension;
    return name;
}

}  // namespace vel
