#pragma once

#include "kit/base/Geometry.hpp"
#include "kit/keyboard/KeyboardKey.hpp"
#include "kit/mac/KeyboardShape.hpp"
#include "kit/mac/MacKeyboardInfo.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vel {

// A named set of keys of one physical shape, in key units. The built-in Mac
// laptop layouts are 15 × 6 units: ANSI 78 keys, ISO 79, JIS 80, each key's
// id its position in `keys`.
struct KeyboardLayout {
    std::string name;
    double width = 0;
    double height = 0;
    std::vector<KeySpec> keys;  // in id order
    KeyboardShape shape = KeyboardShape::ansi;

    // A fresh laptop layout of the shape on every call.
    static KeyboardLayout macBook(KeyboardShape shape);
    // The same layouts built once per shape on first use (thread-safe) and
    // shared read-only for the life of the process.
    static const KeyboardLayout& mac(KeyboardShape shape);
    static const KeyboardLayout& usMac() { return mac(KeyboardShape::ansi); }
    static const KeyboardLayout& isoMac() { return mac(KeyboardShape::iso); }
    static const KeyboardLayout& jisMac() { return mac(KeyboardShape::jis); }

    // The key under a point in key units: the first key that contains it,
    // else the nearest key within 0.3 units (the first of equally near ones),
    // else none.
    std::optional<KeySpec> key(Point at) const;

    // A copy with the Mac's captions laid over the character keys: what each
    // key types, or with `option` what it types with Option held. The space
    // bar names the input source when the Mac has several. Without info the
    // layout is returned unchanged.
    KeyboardLayout labeled(const std::optional<MacKeyboardInfo>& info, bool option) const;

    bool operator==(const KeyboardLayout&) const = default;
};

}  // namespace vel
