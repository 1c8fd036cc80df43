/*
 * Turns the NUL-separated property text into named fields and answers questions from them: parse
 * fills the struct, and sourceId and shape only read it. Layouts and variants are matched by
 * index, so the comma split must keep empty items.
 */
#include "platform/keyboard/XkbRulesNames.hpp"

namespace vel {
namespace {

// ",intl" gives two parts, the first empty, so "intl" stays with the second layout. Empty text
// gives no parts.
std::vector<std::string> splitCommas(std::string_view text) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    for (;;) {
        const auto comma = text.find(',');
        parts.emplace_back(text.substr(0, comma));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return parts;
}

}  // namespace

XkbRulesNames XkbRulesNames::parse(std::string_view property) {
    std::vector<std::string_view> fields;
    while (!property.empty() && fields.size() < 5) {
        const auto end = property.find('\0');
        fields.push_back(property.substr(0, end));
        if (end == std::string_view::npos) break;
        property.remove_prefix(end + 1);
    }
    // Pads short input, so the five indexes below exist.
    fields.resize(5);
    return {.rules = std::string(fields[0]),
            .model = std::string(fields[1]),
            .layouts = splitCommas(fields[2]),
            .variants = splitCommas(fields[3]),
            .options = std::string(fields[4])};
}

std::optional<std::string> XkbRulesNames::sourceId(std::size_t group) const {
    if (group >= layouts.size() || layouts[group].empty()) return std::nullopt;
    std::string id = "xkb:" + layouts[group];
    // There may be fewer variants than layouts, hence the separate bound.
    if (group < variants.size() && !variants[group].empty()) id += "(" + variants[group] + ")";
    return id;
}

KeyboardShape XkbRulesNames::shape() const {
    const std::string first = layouts.empty() ? std::string() : layouts.front();
    // Tested first, so a "jp" model wins over a first layout "us".
    if (first == "jp" || model.find("jp") != std::string::npos || model.find("jis") != std::string::npos)
        return KeyboardShape::jis;
    if (first == "us" || model == "pc101" || model == "pc104") return KeyboardShape::ansi;
    return KeyboardShape::iso;
}

}  // namespace vel
