/*
 * Reads the monitors of an X screen through RandR and picks among them. activeMonitors() asks the
 * server for the list and then for each name, one round trip apiece. The other functions work on
 * that list without the server: withoutMirrors() thins it out, and chooseMonitor() finds one by id
 * or leaves the choice to mainMonitor(). Order matters throughout, because the first monitor is
 * the fallback.
 */
#include "platform/display/X11Monitors.hpp"

#include <xcb/randr.h>

#include <algorithm>

namespace vel {

namespace {

// An atom the server gives no answer for yields an empty name, so one missing name does not spoil
// the whole list. The reply's text has no terminating null, hence the explicit length.
std::string atomName(XcbConnection& connection, xcb_atom_t atom) {
    auto answer = connection.reply(xcb_get_atom_name_reply, xcb_get_atom_name(connection.get(), atom));
    if (!answer) return {};
    return std::string(xcb_get_atom_name_name(answer.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(answer.get())));
}

std::string outputName(XcbConnection& connection, xcb_randr_output_t output) {
    auto answer = connection.reply(xcb_randr_get_output_info_reply,
                                   xcb_randr_get_output_info(connection.get(), output, XCB_CURRENT_TIME));
    if (!answer) return {};
    return std::string(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(answer.get())),
                       static_cast<std::size_t>(xcb_randr_get_output_info_name_length(answer.get())));
}

}  // namespace

std::vector<X11Monitor> activeMonitors(XcbConnection& connection) {
    const auto& screen = connection.screen();
    // The monitor list came with RandR 1.5. The stand-alone screen is not marked primary, but
    // mainMonitor() still finds it as the first entry.
    if (!connection.extension(X11Extension::randr).atLeast(1, 5)) {
        return {X11Monitor{0, "screen", Rect{0, 0, double(screen.width_in_pixels), double(screen.height_in_pixels)},
                           false, {}}};
    }
    // The last argument, 1, asks for active monitors only.
    auto answer = connection.reply(xcb_randr_get_monitors_reply,
                                   xcb_randr_get_monitors(connection.get(), connection.root(), 1));
    if (!answer) throw X11Error(X11Error::Code::requestFailed, "the X server did not list its monitors");
    std::vector<X11Monitor> monitors;
    // The iterator points into `answer`, which has to live until the loop ends.
    for (auto it = xcb_randr_get_monitors_monitors_iterator(answer.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const auto& info = *it.data;
        X11Monitor monitor;
        monitor.bounds = Rect{double(info.x), double(info.y), double(info.width), double(info.height)};
        monitor.primary = info.primary != 0;
        monitor.name = atomName(connection, info.name);
        const auto* outputs = xcb_randr_monitor_info_outputs(it.data);
        const int outputCount = xcb_randr_monitor_info_outputs_length(it.data);
        monitor.id = outputCount > 0 ? outputs[0] : info.name;
        // A name is added even when it is empty, so `outputNames[i]` belongs to `outputs[i]`.
        for (int i = 0; i < outputCount; ++i) monitor.outputNames.push_back(outputName(connection, outputs[i]));
        monitors.push_back(std::move(monitor));
    }
    return monitors;
}

// Only an identical rectangle counts as a mirror; the same origin with another size stays. The
// earlier monitor is kept and the order does not change.
std::vector<X11Monitor> withoutMirrors(std::vector<X11Monitor> monitors) {
    std::vector<X11Monitor> distinct;
    for (auto& monitor : monitors) {
        const bool mirror = std::any_of(distinct.begin(), distinct.end(),
                                        [&](const X11Monitor& m) { return m.bounds == monitor.bounds; });
        if (!mirror) distinct.push_back(std::move(monitor));
    }
    return distinct;
}

std::optional<X11Monitor> mainMonitor(const std::vector<X11Monitor>& monitors) {
    auto primary = std::find_if(monitors.begin(), monitors.end(), [](const X11Monitor& m) { return m.primary; });
    if (primary != monitors.end()) return *primary;
    if (monitors.empty()) return std::nullopt;
    return monitors.front();
}

// With monitors A and B, B being primary, no wish gives B, while an id that is gone gives A. An
// empty list gives nothing in either case.
std::optional<X11Monitor> chooseMonitor(const std::vector<X11Monitor>& monitors, std::optional<std::uint32_t> wanted) {
    if (!wanted) return mainMonitor(monitors);
    auto match = std::find_if(monitors.begin(), monitors.end(), [&](const X11Monitor& m) { return m.id == *wanted; });
    if (match != monitors.end()) return *match;
    if (monitors.empty()) return std::nullopt;
    return monitors.front();
}

}  // namespace vel
