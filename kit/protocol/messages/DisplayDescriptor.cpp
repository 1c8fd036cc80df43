/*
 * Writes a display as a JSON object and reads it back under the same five keys. All five are read
 * as required, so a key changed in one method must change in the other.
 */
#include "kit/protocol/messages/DisplayDescriptor.hpp"

namespace vel {

Json DisplayDescriptor::toJSON() const {
    return JsonObjectWriter()
        .set("id", id)
        .set("name", name)
        .set("width", width)
        .set("height", height)
        .set("isMain", isMain)
        .take();
}

DisplayDescriptor DisplayDescriptor::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {
        .id = r.required<std::uint32_t>("id"),
        .name = r.required<std::string>("name"),
        .width = r.required<std::int64_t>("width"),
        .height = r.required<std::int64_t>("height"),
        .isMain = r.required<bool>("isMain"),
    };
}

}  // namespace vel
