#include "kit/mac/MacKeyboardInfo.hpp"

namespace vel {

Json MacKeyboardInfo::Cap::toJSON() const {
    return JsonObjectWriter()
        .set("code", code)
        .set("base", base)
        .set("shift", shift)
        .set("option", option)
        .set("optionShift", optionShift)
        .take();
}

MacKeyboardInfo::Cap MacKeyboardInfo::Cap::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {
        .code = r.required<std::uint16_t>("code"),
        .base = r.required<std::string>("base"),
        .shift = r.required<std::string>("shift"),
        .option = r.optional<std::string>("option"),
        .optionShift = r.optional<std::string>("optionShift"),
    };
}

Json MacKeyboardInfo::Source::toJSON() const { return JsonObjectWriter().set("id", id).set("name", name).take(); }

MacKeyboardInfo::Source MacKeyboardInfo::Source::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {.id = r.required<std::string>("id"), .name = r.required<std::string>("name")};
}

Json MacKeyboardInfo::toJSON() const {
    return JsonObjectWriter()
        .set("id", id)
        .set("name", name)
        .set("caps", caps)
        .set("sources", sources)
        .set("shape", shape)
        .take();
}

MacKeyboardInfo MacKeyboardInfo::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {
        .id = r.required<std::string>("id"),
        .name = r.required<std::string>("name"),
        .caps = r.required<std::vector<Cap>>("caps"),
        .sources = r.required<std::vector<Source>>("sources"),
        .shape = r.optional<KeyboardShape>("shape"),
    };
}

}  // namespace vel
