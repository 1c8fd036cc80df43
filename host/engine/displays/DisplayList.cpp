/*
 * Orders and names the displays for the phone's list. The main display is chosen first, then the
 * list is sorted, cut to the limit and named, so the cut keeps the main display and the numbers
 * follow the final order.
 */
#include "host/engine/displays/DisplayList.hpp"

#include <algorithm>
#include <cmath>

namespace vel {

namespace {

// Goes by the connector's name: eDP-1 is built in, HDMI-1 is external.
bool builtIn(const std::string& output) {
    return output.starts_with("eDP") || output.starts_with("LVDS") || output.starts_with("DSI");
}

}  // namespace

std::vector<ListedDisplay> nameDisplays(std::vector<ActiveDisplay> displays) {
    // Without a primary display the first one is the main one.
    std::optional<std::uint32_t> main;
    for (const auto& d : displays) {
        if (d.primary) {
            main = d.id;
            break;
        }
    }
    if (!main && !displays.empty()) main = displays.front().id;
    std::stable_sort(displays.begin(), displays.end(), [&](const ActiveDisplay& a, const ActiveDisplay& b) {
        // With 5 as the main display, identifiers 7, 3, 5 become 5, 3, 7.
        if ((a.id == main) != (b.id == main)) return a.id == main;
        return a.id < b.id;
    });
    if (displays.size() > DisplayList::mostDisplays) displays.resize(DisplayList::mostDisplays);
    std::vector<ListedDisplay> listed;
    int externals = 0;
    for (const auto& d : displays) {
        std::string name = "Built-in Display";
        if (!builtIn(d.outputName)) {
            ++externals;
            // The first external display has no number and the next is "External Display 2";
            // built-in ones do not advance the count.
            name = externals == 1 ? "External Display" : "External Display " + std::to_string(externals);
        }
        ListedDisplay entry;
        entry.descriptor = {d.id, name, std::int64_t(std::floor(d.bounds.width)), std::int64_t(std::floor(d.bounds.height)),
                            d.id == main};
        entry.bounds = d.bounds;
        entry.refreshRate = d.refreshRate;
        listed.push_back(std::move(entry));
    }
    return listed;
}

}  // namespace vel
