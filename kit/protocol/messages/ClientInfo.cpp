/*
 * Converts a client's description of itself and its wishes for the session to a JSON object and
 * back. Both directions use one key per field, named like the field, so the two lists must be
 * changed together.
 */
#include "kit/protocol/messages/ClientInfo.hpp"

namespace vel {

Json ClientInfo::toJSON() const {
    return JsonObjectWriter()
        .set("deviceName", deviceName)
        .set("viewportWidth", viewportWidth)
        .set("viewportHeight", viewportHeight)
        .set("path", path)
        .set("quality", quality)
        .set("audio", audio)
        .set("clipboard", clipboard)
        .set("appVersion", appVersion)
        .set("displayID", displayID)
        .set("lowPower", lowPower)
        .set("purpose", purpose)
        .set("frameRate", frameRate)
        .set("maxFPS", maxFPS)
        .set("localPointer", localPointer)
        .set("zoom", zoom)
        .set("largerText", largerText)
        .set("command", command)
        .set("phoneShape", phoneShape)
        .take();
}

// The eight keys from deviceName to appVersion are required; the ten from displayID on are
// optional, so a message without them can still be read. A new field that some senders leave out
// belongs with the optional ones. Designated initializers must follow the order in which the
// struct declares its fields, so a new entry has to go in at the matching place.
ClientInfo ClientInfo::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {
        .deviceName = r.required<std::string>("deviceName"),
        .viewportWidth = r.required<std::int64_t>("viewportWidth"),
        .viewportHeight = r.required<std::int64_t>("viewportHeight"),
        .path = r.required<PathKind>("path"),
        .quality = r.required<StreamQuality>("quality"),
        .audio = r.required<bool>("audio"),
        .clipboard = r.required<bool>("clipboard"),
        .appVersion = r.required<std::string>("appVersion"),
        .displayID = r.optional<std::uint32_t>("displayID"),
        .lowPower = r.optional<bool>("lowPower"),
        .purpose = r.optional<SessionPurpose>("purpose"),
        .frameRate = r.optional<FrameRate>("frameRate"),
        .maxFPS = r.optional<std::int64_t>("maxFPS"),
        .localPointer = r.optional<bool>("localPointer"),
        .zoom = r.optional<double>("zoom"),
        .largerText = r.optional<bool>("largerText"),
        .command = r.optional<MacCommand>("command"),
        .phoneShape = r.optional<bool>("phoneShape"),
    };
}

}  // namespace vel
