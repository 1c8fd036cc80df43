#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>

namespace vel {

// Which key types a keysym in one keyboard group, pressed alone or with
// Shift and nothing else; what only a third level (AltGr) or another
// modifier reaches is not listed, nor are the keys in `excluded` (the
// spare keys the injector lends out). The lowest keycode wins, and a key
// alone wins over one with Shift. A plain value made from a keymap; the
// keymap is not kept.
class KeymapIndex {
public:
    struct Press {
        std::uint8_t keycode = 0;
        bool shifted = false;
        bool operator==(const Press&) const = default;
    };

    KeymapIndex() = default;
    KeymapIndex(xkb_keymap* keymap, xkb_layout_index_t group, const std::set<std::uint8_t>& excluded);

    std::optional<Press> find(std::uint32_t keysym) const;
    // The keycodes with no symbols at all, in ascending order.
    static std::set<std::uint8_t> emptyKeycodes(xkb_keymap* keymap);

private:
    std::unordered_map<std::uint32_t, Press> byKeysym_;
};

}  // namespace vel
