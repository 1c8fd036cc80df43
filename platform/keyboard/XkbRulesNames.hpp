#pragma once

#include "kit/mac/KeyboardShape.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// The configuration the X server's keymap was made from, as the root
// window's _XKB_RULES_NAMES property gives it: NUL-separated rules, model,
// layouts, variants and options. Each layout is one group of the keymap, in
// order; the variants line up with the layouts. A plain value.
struct XkbRulesNames {
    std::string rules;
    std::string model;
    std::vector<std::string> layouts;
    std::vector<std::string> variants;  // empty text for a layout without one
    std::string options;

    // Missing fields read as empty.
    static XkbRulesNames parse(std::string_view property);

    // "xkb:" + layout, + "(variant)" when the group has a variant; none for
    // a group the configuration does not name.
    std::optional<std::string> sourceId(std::size_t group) const;

    // Linux cannot see the physical keyboard, so the shape comes from the
    // configuration (not the group in use): JIS for a Japanese model or
    // first layout, ANSI for a first layout "us" or a 101/104-key model,
    // else ISO.
    KeyboardShape shape() const;

    bool operator==(const XkbRulesNames&) const = default;
};

}  // namespace vel
