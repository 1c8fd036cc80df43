/*
 * Answers which key, with or without Shift, types a given keysym in one group of a keymap. The
 * constructor walks the keymap once and fills a table that find() then reads. emptyKeycodes()
 * works on its own and lists the keycodes that carry no keysym at all.
 */
#include "platform/input/KeymapIndex.hpp"

#include <algorithm>
#include <array>

namespace vel {
namespace {

// Whether `level` of the key is reached with exactly `mask` held.
bool reachedWith(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t layout, xkb_level_index_t level,
                 xkb_mod_mask_t mask) {
    std::array<xkb_mod_mask_t, 16> masks{};
    const auto count = xkb_keymap_key_get_mods_for_level(keymap, key, layout, level, masks.data(), masks.size());
    // The mask must match exactly: a level reached only with Shift and another modifier together
    // does not count for Shift alone.
    return std::find(masks.begin(), masks.begin() + count, mask) != masks.begin() + count;
}

}  // namespace

KeymapIndex::KeymapIndex(xkb_keymap* keymap, xkb_layout_index_t group, const std::set<std::uint8_t>& excluded) {
    const auto shiftIndex = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    // Without a Shift modifier the table stays empty and find() returns nothing for any keysym.
    if (shiftIndex == XKB_MOD_INVALID) return;
    const xkb_mod_mask_t shift = 1u << shiftIndex;
    // The group each key shows follows the keymap's wrap rules; a state
    // with the group locked knows them.
    auto* state = xkb_state_new(keymap);
    if (!state) return;
    xkb_state_update_mask(state, 0, 0, 0, 0, 0, group);

    // X keycodes run from 8 to 255, which also keeps the casts to eight bits lossless.
    const auto first = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap), 8);
    const auto last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
    // Levels form the outer loop so that plain presses are entered before shifted ones. If key 20
    // gives a keysym with Shift and key 30 gives it plain, key 30 wins.
    for (int level = 0; level < 2; ++level) {
        for (xkb_keycode_t key = first; key <= last; ++key) {
            if (excluded.count(static_cast<std::uint8_t>(key))) continue;
            const auto layout = xkb_state_key_get_layout(state, key);
            if (layout == XKB_LAYOUT_INVALID) continue;
            const xkb_keysym_t* syms = nullptr;
            // Levels with no keysym or with several are passed over, since one press could not
            // type exactly the one wanted.
            if (xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms) != 1) continue;
            if (!reachedWith(keymap, key, layout, level, level == 0 ? 0 : shift)) continue;
            // try_emplace keeps the first entry, so among equals the lowest keycode stays.
            byKeysym_.try_emplace(syms[0], Press{static_cast<std::uint8_t>(key), level == 1});
        }
    }
    xkb_state_unref(state);
}

std::optional<KeymapIndex::Press> KeymapIndex::find(std::uint32_t keysym) const {
    const auto it = byKeysym_.find(keysym);
    if (it == byKeysym_.end()) return std::nullopt;
    return it->second;
}

// One keysym on any level of any layout is enough to make a key count as used, whichever group is
// active. A key without layouts skips both inner loops and is listed as empty.
std::set<std::uint8_t> KeymapIndex::emptyKeycodes(xkb_keymap* keymap) {
    std::set<std::uint8_t> out;
    const auto first = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap), 8);
    const auto last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
    for (xkb_keycode_t key = first; key <= last; ++key) {
        bool any = false;
        const auto layouts = xkb_keymap_num_layouts_for_key(keymap, key);
        for (xkb_layout_index_t layout = 0; layout < layouts && !any; ++layout) {
            const auto levels = xkb_keymap_num_levels_for_key(keymap, key, layout);
            for (xkb_level_index_t level = 0; level < levels && !any; ++level) {
                const xkb_keysym_t* syms = nullptr;
                any = xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms) > 0;
            }
        }
        if (!any) out.insert(static_cast<std::uint8_t>(key));
    }
    return out;
}

}  // namespace vel
