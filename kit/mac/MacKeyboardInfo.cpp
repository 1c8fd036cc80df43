/*
 * Finds the key that types a character, supplies the Korean letter table, settles which keyboard
 * shape to draw and converts the layout to and from JSON. Lookup depends on the order of the caps,
 * since the first match wins. The nested caps and sources have their own converters, which the
 * outer ones rely on through the vectors.
 */
#include "kit/mac/MacKeyboardInfo.hpp"

#include "kit/base/Graphemes.hpp"

namespace vel {

// Two full passes, so a key that needs no Shift wins even if an earlier cap has the character on
// Shift. If the first cap has "!" on Shift and a later one has it as base, the later key is
// returned with shift false.
std::optional<KeyStroke> MacKeyboardInfo::key(std::string_view character) const {
    for (const auto& cap : caps)
        if (canonicallyEqual(cap.base, character)) return KeyStroke{cap.code, false};
    for (const auto& cap : caps)
        if (canonicallyEqual(cap.shift, character)) return KeyStroke{cap.code, true};
    return std::nullopt;
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Only seven keys have a different jamo on Shift; the rest repeat the base one.
const std::map<std::uint16_t, std::pair<std::string, std::string>>& MacKeyboardInfo::korean2Set() {
    static const std::map<std::uint16_t, std::pair<std::string, std::string>> table{
        {12, {"ㅂ", "ㅃ"}}, {13, {"ㅈ", "ㅉ"}}, {14, {"ㄷ", "ㄸ"}}, {15, {"ㄱ", "ㄲ"}}, {17, {"ㅅ", "ㅆ"}},
        {16, {"ㅛ", "ㅛ"}}, {32, {"ㅕ", "ㅕ"}}, {34, {"ㅑ", "ㅑ"}}, {31, {"ㅐ", "ㅒ"}}, {35, {"ㅔ", "ㅖ"}},
        {0, {"ㅁ", "ㅁ"}},  {1, {"ㄴ", "ㄴ"}},  {2, {"ㅇ", "ㅇ"}},  {5, {"ㅎ", "ㅎ"}},  {4, {"ㅗ", "ㅗ"}},
        {38, {"ㅓ", "ㅓ"}}, {40, {"ㅏ", "ㅏ"}}, {37, {"ㅣ", "ㅣ"}}, {6, {"ㅋ", "ㅋ"}},  {7, {"ㅌ", "ㅌ"}},
        {8, {"ㅊ", "ㅊ"}},  {9, {"ㅍ", "ㅍ"}},  {11, {"ㅠ", "ㅠ"}}, {45, {"ㅜ", "ㅜ"}}, {46, {"ㅡ", "ㅡ"}},
        {3, {"ㄹ", "ㄹ"}},
    };
    return table;
}

KeyboardShape keyboardShapeShowing(std::optional<KeyboardShape> picked, const std::optional<MacKeyboardInfo>& mac) {
    if (picked) return *picked;
    // A Mac may be known without its shape being known, so both are checked before falling through
    // to ANSI.
    if (mac && mac->shape) return *mac->shape;
    return KeyboardShape::ansi;
}

Json MacKeyboardInfo::Cap::toJSON() const {
    return JsonObjectWriter()
        .set("code", code)
        .set("base", base)
        .set("shift", shift)
        .set("option", option)
        .set("optionShift", optionShift)
        .take();
}

MacKeyboardInfo::Cap MacKeyboardInfo::Cap::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {
        .code = r.required<std::uint16_t>("code"),
        .base = r.required<std::string>("base"),
        .shift = r.required<std::string>("shift"),
        .option = r.optional<std::string>("option"),
        .optionShift = r.optional<std::string>("optionShift"),
    };
}

Json MacKeyboardInfo::Source::toJSON() const { return JsonObjectWriter().set("id", id).set("name", name).take(); }

MacKeyboardInfo::Source MacKeyboardInfo::Source::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {.id = r.required<std::string>("id"), .name = r.required<std::string>("name")};
}

Json MacKeyboardInfo::toJSON() const {
    return JsonObjectWriter()
        .set("id", id)
        .set("name", name)
        .set("caps", caps)
        .set("sources", sources)
        .set("shape", shape)
        .take();
}

MacKeyboardInfo MacKeyboardInfo::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {
        .id = r.required<std::string>("id"),
        .name = r.required<std::string>("name"),
        .caps = r.required<std::vector<Cap>>("caps"),
        .sources = r.required<std::vector<Source>>("sources"),
        .shape = r.optional<KeyboardShape>("shape"),
    };
}

}  // namespace vel
