#pragma once

#include "kit/base/VelJSON.hpp"

#include <string>

namespace vel {

// The status report for the phone's widgets, with the fields this host can
// fill so far: those every report carries. The probes of storage, battery,
// load, playing media, spaces and the clipboard add theirs when they exist.
struct WidgetStatus {
    std::string hostName;
    bool locked = false;
    bool keepAwake = false;

    Json toJSON() const {
        return JsonObjectWriter().set("hostName", hostName).set("locked", locked).set("keepAwake", keepAwake).take();
    }
    static WidgetStatus fromJSON(const Json& json) {
        const JsonObjectReader reader(json);
        return {reader.required<std::string>("hostName"), reader.required<bool>("locked"),
                reader.required<bool>("keepAwake")};
    }
    bool operator==(const WidgetStatus&) const = default;
};

}  // namespace vel
