/*
 * Converts the front application's two strings to and from a JSON object, both being required on
 * reading.
 */
#include "kit/mac/FrontAppInfo.hpp"

namespace vel {

Json FrontAppInfo::toJSON() const { return JsonObjectWriter().set("bundleID", bundleID).set("name", name).take(); }

FrontAppInfo FrontAppInfo::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {.bundleID = r.required<std::string>("bundleID"), .name = r.required<std::string>("name")};
}

}  // namespace vel
