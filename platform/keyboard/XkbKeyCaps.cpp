/*
 * Works out what each character key types by simulating key presses in an xkbcommon keymap. For
 * one group, xkbKeyCaps() prepares four states (plain, Shift, AltGr, and both) and asks each of
 * them about every key from inputSourceKeyCodes(). Keys go through the same table as elsewhere, so
 * a cap is stored under its Mac code but read at the X keycode of that place. Dead keys are shown
 * by a visible mark, and applyKorean2Set() can afterwards replace the letters with jamo.
 */
#include "platform/keyboard/XkbKeyCaps.hpp"

#include "kit/keyboard/KeyboardLayout.hpp"
#include "kit/keyboard/MacKeyCode.hpp"
#include "platform/keyboard/LinuxKeyTable.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace vel {
namespace {

// A state of the keymap with the group locked and some keys held, so the
// modifiers are whatever those keys do in this keymap.
XkbStatePtr stateHolding(xkb_keymap* keymap, xkb_layout_index_t group, std::initializer_list<std::uint8_t> keys) {
    XkbStatePtr state(xkb_state_new(keymap));
    if (!state) return nullptr;
    // Only the last argument, the locked group, is set. This comes before the key presses so that
    // the held keys are looked up in that group too.
    xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, group);
    for (auto key : keys) xkb_state_update_key(state.get(), key, XKB_KEY_DOWN);
    return state;
}

std::optional<std::string> typed(xkb_state* state, std::uint8_t key) {
    if (!state) return std::nullopt;
    // Asked first because a dead key produces no text by itself; the UTF-8 call below would give
    // length 0 and the key would seem to type nothing.
    if (auto mark = deadKeyMark(xkb_state_key_get_one_sym(state, key))) return mark;
    char text[64];
    const int length = xkb_state_key_get_utf8(state, key, text, sizeof text);
    // The call returns the length the text needs without its terminator, even if it was cut short.
    // So 63 bytes still fit in the buffer, while 64 or more mean truncated text and are refused.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) return std::nullopt;
    return std::string(text, static_cast<std::size_t>(length));
}

// A key of two levels stays on its first level when AltGr is held: it has no
// Option character of its own.
std::optional<std::string> typedOnThirdLevel(xkb_state* state, std::uint8_t key) {
    if (!state) return std::nullopt;
    const auto layout = xkb_state_key_get_layout(state, key);
    // Levels count from 0, so the third level is 2 and the fourth, with Shift as well, is 3. A key
    // that stays on level 0 or 1 while AltGr is held gives none instead of repeating its plain
    // character.
    if (layout == XKB_LAYOUT_INVALID || xkb_state_key_get_level(state, key, layout) < 2) return std::nullopt;
    return typed(state, key);
}

}  // namespace

const std::vector<std::uint16_t>& inputSourceKeyCodes() {
    static const std::vector<std::uint16_t> codes = [] {
        std::vector<std::uint16_t> built;
        for (auto shape : allCases<KeyboardShape>()) {
            for (const auto& key : KeyboardLayout::mac(shape).keys) {
                const auto code = key.keyCode();
                if (!code || key.style != KeySpec::Style::character) continue;
                // The shapes have most places in common, so a code is added only the first time it
                // is met. The result is built on the first call and then shared.
                if (std::find(built.begin(), built.end(), *code) == built.end()) built.push_back(*code);
            }
        }
        return built;
    }();
    return codes;
}

std::optional<std::string> deadKeyMark(xkb_keysym_t keysym) {
    // These are spacing characters that can stand alone on a key, such as U+00B4 for the acute,
    // not the combining U+0301, which would attach to a neighbouring character.
    static constexpr std::array<std::pair<xkb_keysym_t, const char*>, 16> marks{{
        {XKB_KEY_dead_grave, "`"},
        {XKB_KEY_dead_acute, "\u00B4"},
        {XKB_KEY_dead_circumflex, "^"},
        {XKB_KEY_dead_tilde, "~"},
        {XKB_KEY_dead_macron, "\u00AF"},
        {XKB_KEY_dead_breve, "\u02D8"},
        {XKB_KEY_dead_abovedot, "\u02D9"},
        {XKB_KEY_dead_diaeresis, "\u00A8"},
        {XKB_KEY_dead_abovering, "\u02DA"},
        {XKB_KEY_dead_doubleacute, "\u02DD"},
        {XKB_KEY_dead_caron, "\u02C7"},
        {XKB_KEY_dead_cedilla, "\u00B8"},
        {XKB_KEY_dead_ogonek, "\u02DB"},
        {XKB_KEY_dead_iota, "\u037A"},
        {XKB_KEY_dead_abovecomma, "\u1FBF"},
        {XKB_KEY_dead_abovereversedcomma, "\u1FFE"},
    }};
    for (const auto& [sym, mark] : marks)
        if (sym == keysym) return mark;
    return std::nullopt;
}

std::vector<MacKeyboardInfo::Cap> xkbKeyCaps(xkb_keymap* keymap, xkb_layout_index_t group, KeyboardShape shape) {
    std::vector<MacKeyboardInfo::Cap> caps;
    const auto shift = xKeyCode(MacKeyCode::shift, shape);
    const auto altGr = xKeyCode(MacKeyCode::rightOption, shape);
    if (!keymap || !shift || !altGr) return caps;
    // A state that could not be made is null, and typed() answers none for it. Without the first
    // two there are no caps at all; without the AltGr ones only the Option characters are absent.
    const auto plain = stateHolding(keymap, group, {});
    const auto shifted = stateHolding(keymap, group, {*shift});
    const auto option = stateHolding(keymap, group, {*altGr});
    const auto optionShifted = stateHolding(keymap, group, {*altGr, *shift});

    for (auto code : inputSourceKeyCodes()) {
        const auto key = xKeyCode(code, shape);
        if (!key) continue;
        auto base = typed(plain.get(), *key);
        auto withShift = typed(shifted.get(), *key);
        // A cap needs both a plain and a shifted character, while the Option pair may be absent. A
        // key that types nothing in either of the first two states is left out of the list.
        if (!base || !withShift) continue;
        caps.push_back({.code = code,
                        .base = std::move(*base),
                        .shift = std::move(*withShift),
                        .option = typedOnThirdLevel(option.get(), *key),
                        .optionShift = typedOnThirdLevel(optionShifted.get(), *key)});
    }
    return caps;
}

void applyKorean2Set(std::vector<MacKeyboardInfo::Cap>& caps) {
    const auto& table = MacKeyboardInfo::korean2Set();
    for (auto& cap : caps) {
        const auto jamo = table.find(cap.code);
        if (jamo == table.end()) continue;
        // The whole cap is replaced, so Option characters read from the keymap are dropped. Caps
        // whose code is not in the table, skipped above, keep theirs.
        cap = {.code = cap.code, .base = jamo->second.first, .shift = jamo->second.second};
    }
}

}  // namespace vel
