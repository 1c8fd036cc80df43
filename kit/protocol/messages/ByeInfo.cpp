/*
 * Carries the reason as the single key of a JSON object, required when reading.
 */
#include "kit/protocol/messages/ByeInfo.hpp"

namespace vel {

Json ByeInfo::toJSON() const { return JsonObjectWriter().set("reason", reason).take(); }

ByeInfo ByeInfo::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {.reason = r.required<std::string>("reason")};
}

}  // namespace vel
