/*
 * Hashes a colour and converts it to and from a JSON object with four required numbers.
 */
#include "kit/themes/RGBA.hpp"

#include "kit/themes/HashCombiner.hpp"
#include "kit/themes/StrictReading.hpp"

namespace vel {

std::size_t RGBA::hash() const {
    HashCombiner hasher;
    hasher.add(r).add(g).add(b).add(a);
    return hasher.value();
}

Json RGBA::toJSON() const { return JsonObjectWriter().set("r", r).set("g", g).set("b", b).set("a", a).take(); }

RGBA RGBA::fromJSON(const Json& json) { return strict::readColour(json, ""); }

RGBA strict::readColour(const Json& json, const std::string& path) {
    requireObject(json, path);
    // Braces evaluate from left to right, so "r" is checked first and "a" last.
    return {required<double>(json, "r", path), required<double>(json, "g", path), required<double>(json, "b", path),
            required<double>(json, "a", path)};
}

}  // namespace vel
