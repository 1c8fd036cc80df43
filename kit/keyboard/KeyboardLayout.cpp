/*
 * Builds each shape's shared layout on first use and resolves a touch in two passes, containment
 * first and then the squared distance to each rectangle.
 */
#include "kit/keyboard/KeyboardLayout.hpp"

#include <algorithm>

namespace vel {

const KeyboardLayout& KeyboardLayout::mac(KeyboardShape shape) {
    switch (shape) {
        case KeyboardShape::iso: {
            static const KeyboardLayout iso = macBook(KeyboardShape::iso);
            return iso;
        }
        case KeyboardShape::jis: {
            static const KeyboardLayout jis = macBook(KeyboardShape::jis);
            return jis;
        }
        case KeyboardShape::ansi: break;
    }
    // Reached for ansi and for a value outside the enumerators, so either case still gets a
    // layout.
    static const KeyboardLayout ansi = macBook(KeyboardShape::ansi);
    return ansi;
}

std::optional<KeySpec> KeyboardLayout::key(Point at) const {
    for (const auto& key : keys)
        if (key.contains(at)) return key;

    // A touch that lands in a gap or just off the edge still means the key
    // next to it.
    constexpr double reachSquared = 0.3 * 0.3;
    const KeySpec* best = nullptr;
    double bestDistance = 0;
    for (const auto& key : keys) {
        // An axis adds 0 while the point lies between its edges: a touch 0.2 right of a key and
        // level with it scores 0.04, under the limit of 0.09.
        const double dx = std::max({0.0, key.rect.minX() - at.x, at.x - key.rect.maxX()});
        const double dy = std::max({0.0, key.rect.minY() - at.y, at.y - key.rect.maxY()});
        const double distance = dx * dx + dy * dy;
        if (distance < reachSquared && (!best || distance < bestDistance)) {
            best = &key;
            bestDistance = distance;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

}  // namespace vel
