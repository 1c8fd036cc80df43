/*
 * Converts a command to and from JSON; reading requires only the action, and the other fields stay
 * empty when absent, so a missing "on" remains distinct from false.
 */
#include "kit/mac/MacCommand.hpp"

namespace vel {

Json MacCommand::toJSON() const {
    return JsonObjectWriter()
        .set("action", action)
        .set("on", on)
        .set("space", space)
        .set("text", text)
        .set("icons", icons)
        .take();
}

MacCommand MacCommand::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {
        .action = r.required<Action>("action"),
        .on = r.optional<bool>("on"),
        .space = r.optional<std::uint64_t>("space"),
        .text = r.optional<std::string>("text"),
        .icons = r.optional<bool>("icons"),
    };
}

}  // namespace vel
