/*
 * Writes the Mac's notice as JSON and reads it back. Only prompt is required; the other three stay
 * absent when they are not given, which is distinct from false.
 */
#include "kit/protocol/messages/MacNotice.hpp"

namespace vel {

Json MacNotice::toJSON() const {
    return JsonObjectWriter()
        .set("prompt", prompt)
        .set("waking", waking)
        .set("lidClosed", lidClosed)
        .set("onBattery", onBattery)
        .take();
}

MacNotice MacNotice::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    return {
        .prompt = r.required<bool>("prompt"),
        .waking = r.optional<bool>("waking"),
        .lidClosed = r.optional<bool>("lidClosed"),
        .onBattery = r.optional<bool>("onBattery"),
    };
}

}  // namespace vel
