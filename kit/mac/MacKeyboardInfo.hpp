#pragma once

#include "kit/base/VelJSON.hpp"
#include "kit/mac/KeyboardShape.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vel {

// Where a character sits: the key that types it and whether Shift is held.
struct KeyStroke {
    std::uint16_t code = 0;  // Mac virtual key code
    bool shift = false;
    bool operator==(const KeyStroke&) const = default;
};

// The Mac's current keyboard input source as the phone's keyboard draws it:
// the character of each key per modifier state, and the sources the user
// can switch to.
struct MacKeyboardInfo {
    struct Cap {
        std::uint16_t code = 0;  // Mac virtual key code
        std::string base;
        std::string shift;
        std::optional<std::string> option;
        std::optional<std::string> optionShift;

        Json toJSON() const;
        static Cap fromJSON(const Json& json);
        bool operator==(const Cap&) const = default;
    };

    struct Source {
        std::string id;
        std::string name;

        Json toJSON() const;
        static Source fromJSON(const Json& json);
        bool operator==(const Source&) const = default;
    };

    std::string id;
    std::string name;
    std::vector<Cap> caps;
    std::vector<Source> sources;
    std::optional<KeyboardShape> shape;

    // The key of one character (a grapheme cluster, compared under canonical
    // equivalence): the first cap whose base is it, else the first whose
    // shift is it.
    std::optional<KeyStroke> key(std::string_view character) const;

    // Korean 2-Set (Dubeolsik): the jamo (base, shift) of its 26 letter keys.
    // An input method draws them over the Latin layout underneath, which
    // therefore cannot tell them.
    static const std::map<std::uint16_t, std::pair<std::string, std::string>>& korean2Set();

    Json toJSON() const;
    static MacKeyboardInfo fromJSON(const Json& json);
    bool operator==(const MacKeyboardInfo&) const = default;
};

// The shape the phone draws: the user's own choice, else the Mac's, else ANSI.
KeyboardShape keyboardShapeShowing(std::optional<KeyboardShape> picked, const std::optional<MacKeyboardInfo>& mac);

}  // namespace vel
