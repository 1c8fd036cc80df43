/*
 * Writes the settings as JSON bytes and reads them back strictly, so stored bytes either give a
 * whole value or throw. decode() only parses and leaves the field checks to fromJSON().
 */
#include "kit/client/PointerSettings.hpp"

#include <cmath>

namespace vel {

Bytes PointerSettings::encoded() const {
    // JSON has no NaN or infinity: the library would write null, which fromJSON() could not read
    // back as a number.
    if (!std::isfinite(speed)) return {};
    // Json sorts its keys; the stored form keeps the fields' order.
    nlohmann::ordered_json json;
    json["speed"] = speed;
    json["naturalScrolling"] = naturalScrolling;
    json["tapToClick"] = tapToClick;
    json["acceleration"] = acceleration;
    json["gestures"] = gestures;
    return bytesOf(json.dump());
}

PointerSettings PointerSettings::fromJSON(const Json& json) {
    const JsonObjectReader reader(json);
    PointerSettings settings;
    settings.speed = reader.required<double>("speed");
    settings.naturalScrolling = reader.required<bool>("naturalScrolling");
    settings.tapToClick = reader.required<bool>("tapToClick");
    settings.acceleration = reader.required<bool>("acceleration");
    settings.gestures = reader.required<bool>("gestures");
    return settings;
}

PointerSettings PointerSettings::decode(ByteSpan stored) { return fromJSON(VelJSON::parse(stored)); }

}  // namespace vel
