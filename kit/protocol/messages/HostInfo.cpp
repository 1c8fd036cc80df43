/*
 * Writes the host's report as one JSON object and reads it back under the same keys, and converts
 * the away status between its enumeration and the text the report stores. The first five fields
 * are required of a report; the rest are read as optional, so a report without them still yields a
 * HostInfo. The away text passes through toJSON and fromJSON unchecked and is matched against the
 * known statuses only when awayStatus is called.
 */
#include "kit/protocol/messages/HostInfo.hpp"

namespace vel {

std::optional<std::string> HostInfo::awayText(std::optional<AwayStatus> status) {
    if (!status) return std::nullopt;
    return std::string(rawValue(*status));
}

std::optional<AwayStatus> HostInfo::awayStatus() const {
    if (!away) return std::nullopt;
    return fromRawValue<AwayStatus>(*away);
}

Json HostInfo::toJSON() const {
    return JsonObjectWriter()
        .set("hostName", hostName)
        .set("streamWidth", streamWidth)
        .set("streamHeight", streamHeight)
        .set("screenRecordingGranted", screenRecordingGranted)
        .set("accessibilityGranted", accessibilityGranted)
        .set("relay", relay)
        .set("displays", displays)
        .set("displayID", displayID)
        .set("publicAddress", publicAddress)
        .set("locked", locked)
        .set("lockScreenShown", lockScreenShown)
        .set("macAddresses", macAddresses)
        .set("lanAddress", lanAddress)
        .set("fps", fps)
        .set("away", away)
        .set("largerText", largerText)
        .set("apps", apps)
        .set("previews", previews)
        .set("copy", copy)
        .set("spaces", spaces)
        .set("status", status)
        .set("phoneShape", phoneShape)
        .take();
}

HostInfo HostInfo::fromJSON(const Json& json) {
    JsonObjectReader r(json);
    // Designated initializers must follow the order in which HostInfo declares its fields, so a
    // new field takes the same place in both lists. It also needs a set call in toJSON under the
    // same key, or it would be lost on the way to the phone.
    return {
        .hostName = r.required<std::string>("hostName"),
        .streamWidth = r.required<std::int64_t>("streamWidth"),
        .streamHeight = r.required<std::int64_t>("streamHeight"),
        .screenRecordingGranted = r.required<bool>("screenRecordingGranted"),
        .accessibilityGranted = r.required<bool>("accessibilityGranted"),
        .relay = r.optional<RelayEndpoint>("relay"),
        .displays = r.optional<std::vector<DisplayDescriptor>>("displays"),
        .displayID = r.optional<std::uint32_t>("displayID"),
        .publicAddress = r.optional<std::string>("publicAddress"),
        .locked = r.optional<bool>("locked"),
        .lockScreenShown = r.optional<bool>("lockScreenShown"),
        .macAddresses = r.optional<std::vector<std::string>>("macAddresses"),
        .lanAddress = r.optional<std::string>("lanAddress"),
        .fps = r.optional<std::int64_t>("fps"),
        .away = r.optional<std::string>("away"),
        .largerText = r.optional<bool>("largerText"),
        .apps = r.optional<bool>("apps"),
        .previews = r.optional<bool>("previews"),
        .copy = r.optional<bool>("copy"),
        .spaces = r.optional<bool>("spaces"),
        .status = r.optional<bool>("status"),
        .phoneShape = r.optional<bool>("phoneShape"),
    };
}

}  // namespace vel
