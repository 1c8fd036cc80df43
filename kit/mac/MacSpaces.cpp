#include "kit/mac/MacSpaces.hpp"

namespace vel {

Json MacSpace::toJSON() const {
    return JsonObjectWriter()
        .set("id", id)
        .set("desktop", desktop)
        .set("appID", appID)
        .set("name", name)
        .set("title", title)
        .take();
}

MacSpace MacSpace::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {
        .id = r.required<std::uint64_t>("id"),
        .desktop = r.optional<std::int64_t>("desktop"),
        .appID = r.optional<std::string>("appID"),
        .name = r.optional<std::string>("name"),
        .title = r.optional<std::string>("title"),
    };
}

Json MacSpaces::toJSON() const { return JsonObjectWriter().set("spaces", spaces).set("current", current).take(); }

MacSpaces MacSpaces::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {.spaces = r.required<std::vector<MacSpace>>("spaces"), .current = r.required<std::uint64_t>("current")};
}

}  // namespace vel
