/*
 * Converts the phone's status request to and from JSON under two keys, both read as optional.
 */
#include "kit/mac/StatusRequest.hpp"

namespace vel {

Json StatusRequest::toJSON() const { return JsonObjectWriter().set("picture", picture).set("icons", icons).take(); }

StatusRequest StatusRequest::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {.picture = r.optional<std::int64_t>("picture"), .icons = r.optional<bool>("icons")};
}

}  // namespace vel
