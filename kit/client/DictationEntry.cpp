/*
 * Converts one dictation entry to and from its JSON object, with the same three keys both ways.
 */
#include "kit/client/DictationEntry.hpp"

namespace vel {

Json DictationEntry::toJSON() const {
    return JsonObjectWriter().set("id", id.text()).set("text", text).set("date", date).take();
}

DictationEntry DictationEntry::fromJSON(const Json& json) {
    const JsonObjectReader reader(json);
    const auto idText = reader.required<std::string>("id");
    const auto parsed = Uuid::parse(idText);
    // A string that is no UUID thus fails with the same exception type as a missing key.
    if (!parsed) throw JSONError(JSONError::Code::badValue, "\"id\" is not a UUID");
    return DictationEntry{*parsed, reader.required<std::string>("text"), reader.required<Date>("date")};
}

}  // namespace vel
