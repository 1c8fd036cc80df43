/*
 * Reads displays, outputs and modes from the X server through RandR, and switches, creates and
 * deletes modes there. Apart from serverName(), the calls first ask connection() for the current
 * connection and give the neutral answer when there is none; an X11Error caught on the way ends in
 * the same answer. Outputs and modes are looked up by identifier in a snapshot of the screen's
 * resources. A host-made mode passes through addMode, which creates and attaches it, setMode,
 * which shows it, and deleteMode, which detaches and destroys it.
 */
#include "platform/display/X11DisplayModes.hpp"

#include "platform/display/X11Monitors.hpp"

#include <xcb/randr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vel {

namespace {

using Resources = XcbReply<xcb_randr_get_screen_resources_current_reply_t>;

constexpr std::uint32_t unusableFlags = XCB_RANDR_MODE_FLAG_INTERLACE | XCB_RANDR_MODE_FLAG_DOUBLE_SCAN;

// The refresh rate is the pixel clock over the pixels of a whole frame, blanking included:
// 148,500,000 / (2200 × 1125) gives 60 Hz. A zero total gives 0 instead of a division by zero.
OutputMode outputMode(const xcb_randr_mode_info_t& info, std::string name) {
    const double frame = double(info.htotal) * double(info.vtotal);
    return {info.id,
            std::move(name),
            info.width,
            info.height,
            frame > 0 ? double(info.dot_clock) / frame : 0,
            (info.mode_flags & unusableFlags) == 0};
}

// Every mode the screen knows, with its name.
std::vector<OutputMode> screenModes(const xcb_randr_get_screen_resources_current_reply_t& resources) {
    std::vector<OutputMode> modes;
    const auto* infos = xcb_randr_get_screen_resources_current_modes(&resources);
    const int count = xcb_randr_get_screen_resources_current_modes_length(&resources);
    const auto* names = reinterpret_cast<const char*>(xcb_randr_get_screen_resources_current_names(&resources));
    // The reply packs the names end to end with no terminator, in the order of the modes, so each
    // starts at the sum of the lengths before it: after names of 9 and 8 characters the third
    // starts at 17.
    std::size_t offset = 0;
    for (int i = 0; i < count; ++i) {
        modes.push_back(outputMode(infos[i], std::string(names + offset, infos[i].name_len)));
        offset += infos[i].name_len;
    }
    return modes;
}

Resources resources(XcbConnection& c) {
    return c.reply(xcb_randr_get_screen_resources_current_reply,
                   xcb_randr_get_screen_resources_current(c.get(), c.root()));
}

XcbReply<xcb_randr_get_output_info_reply_t> outputInfo(XcbConnection& c, xcb_randr_output_t output,
                                                        xcb_timestamp_t time) {
    return c.reply(xcb_randr_get_output_info_reply, xcb_randr_get_output_info(c.get(), output, time));
}

XcbReply<xcb_randr_get_crtc_info_reply_t> crtcInfo(XcbConnection& c, xcb_randr_crtc_t crtc, xcb_timestamp_t time) {
    return c.reply(xcb_randr_get_crtc_info_reply, xcb_randr_get_crtc_info(c.get(), crtc, time));
}

std::string nameOf(const xcb_randr_get_output_info_reply_t& info) {
    return std::string(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(&info)),
                       static_cast<std::size_t>(xcb_randr_get_output_info_name_length(&info)));
}

std::optional<OutputState> describe(XcbConnection& c, const xcb_randr_get_screen_resources_current_reply_t& res,
                                    xcb_randr_output_t output) {
    auto info = outputInfo(c, output, res.config_timestamp);
    if (!info) return std::nullopt;
    const auto all = screenModes(res);
    OutputState state;
    state.display = output;
    state.name = nameOf(*info);
    state.takesHostModes = X11DisplayModes::isVirtualOutput(state.name);
    const auto* ids = xcb_randr_get_output_info_modes(info.get());
    const int count = xcb_randr_get_output_info_modes_length(info.get());
    for (int i = 0; i < count; ++i) {
        auto mode = std::find_if(all.begin(), all.end(), [&](const OutputMode& m) { return m.id == ids[i]; });
        if (mode != all.end()) state.modes.push_back(*mode);
    }
    // An output without a CRTC, or whose CRTC has no mode, shows nothing: its current mode stays
    // empty while its mode list is still given.
    if (info->crtc != XCB_NONE) {
        if (auto crtc = crtcInfo(c, info->crtc, res.config_timestamp); crtc && crtc->mode != XCB_NONE) {
            auto mode = std::find_if(all.begin(), all.end(), [&](const OutputMode& m) { return m.id == crtc->mode; });
            if (mode != all.end()) state.current = *mode;
        }
    }
    return state;
}

bool sideways(std::uint16_t rotation) {
    return (rotation & (XCB_RANDR_ROTATION_ROTATE_90 | XCB_RANDR_ROTATION_ROTATE_270)) != 0;
}

// Reduced-blanking timings (CVT 1.1) for a mode the host makes; the width
// is kept exact, since the phone's shape is what matters.
xcb_randr_mode_info_t reducedBlanking(std::uint16_t width, std::uint16_t height, double refresh) {
    constexpr double minimumBlankMicros = 460;
    constexpr int frontPorch = 3;
    constexpr int minimumBackPorch = 6;
    constexpr int syncLines = 10;  // the value for shapes without a standard one
    // The time left for one line once the minimum vertical blank is taken from the frame; the
    // refresh rate must be low enough to keep it positive. At 1920 × 1080 and 60 Hz it is
    // (16,666.7 − 460) / 1080 ≈ 15.006 µs, and 460 / 15.006 ≈ 30.65 makes 31 blank lines. Small
    // heights get the floor of 3 + 10 + 6 = 19.
    const double lineMicros = (1'000'000.0 / refresh - minimumBlankMicros) / double(height);
    const int blankLines = std::max(int(std::floor(minimumBlankMicros / lineMicros)) + 1,
                                    frontPorch + syncLines + minimumBackPorch);
    xcb_randr_mode_info_t info{};
    info.width = width;
    info.height = height;
    info.htotal = static_cast<std::uint16_t>(width + 160);
    info.hsync_start = static_cast<std::uint16_t>(width + 48);
    info.hsync_end = static_cast<std::uint16_t>(width + 80);
    info.vtotal = static_cast<std::uint16_t>(height + blankLines);
    info.vsync_start = static_cast<std::uint16_t>(height + frontPorch);
    info.vsync_end = static_cast<std::uint16_t>(height + frontPorch + syncLines);
    const double clock = refresh * double(info.htotal) * double(info.vtotal);
    // Rounded down to a step of 0.25 MHz, so the real rate can end slightly under the one asked
    // for: 60 × 2080 × 1111 = 138,652,800 becomes 138,500,000, about 59.93 Hz.
    info.dot_clock = static_cast<std::uint32_t>(std::floor(clock / 250'000) * 250'000);
    info.mode_flags = XCB_RANDR_MODE_FLAG_HSYNC_POSITIVE | XCB_RANDR_MODE_FLAG_VSYNC_NEGATIVE;
    return info;
}

}  // namespace

// The check runs inside connection_.get() for each newly opened connection, so the stored name
// follows the server in use. It writes a member through this, and the first connection is made in
// the body, when all members exist. RandR 1.3 is the least that has the current-resources request
// used here.
X11DisplayModes::X11DisplayModes(std::shared_ptr<DisplaySession> session, std::optional<std::string> display)
    : connection_(std::move(session), std::move(display), [this](XcbConnection& opened) {
          serverName_ = opened.displayName();
          return opened.extension(X11Extension::randr).atLeast(1, 3);
      }) {
    connection();
}

X11DisplayModes::~X11DisplayModes() = default;

bool X11DisplayModes::isVirtualOutput(const std::string& name) {
    return name.starts_with("DUMMY") || name.starts_with("VIRTUAL") || name == "screen";
}

XcbConnection* X11DisplayModes::connection() { return connection_.get(); }

// Does not try to connect. After a refused connection the name is empty, although the check had
// already stored it.
std::string X11DisplayModes::serverName() const { return connection_.isOpen() ? serverName_ : std::string(); }

std::vector<ActiveDisplay> X11DisplayModes::activeDisplays() {
    auto* c = connection();
    if (!c) return {};
    try {
        std::vector<ActiveDisplay> displays;
        for (const auto& monitor : withoutMirrors(activeMonitors(*c))) {
            ActiveDisplay display{monitor.id, monitor.outputNames.empty() ? monitor.name : monitor.outputNames[0],
                                  monitor.bounds, monitor.primary, 0};
            // output() asks for the connection again and may replace it, so the pointer taken
            // above must not be used from here on. A monitor whose output cannot be found keeps a
            // rate of 0 and still appears.
            if (auto state = output(monitor.id); state && state->current) display.refreshRate = state->current->refreshRate;
            displays.push_back(std::move(display));
        }
        return displays;
    } catch (const X11Error&) {
        return {};
    }
}

// Walks the outputs in the server's order and describes the first one the test accepts, from the
// same snapshot. The test may itself ask the server, as the search by name does for each output.
std::optional<OutputState> X11DisplayModes::findOutput(
    const std::function<bool(XcbConnection&, xcb_randr_output_t, xcb_timestamp_t)>& wanted) {
    auto* c = connection();
    if (!c) return std::nullopt;
    try {
        auto res = resources(*c);
        if (!res) return std::nullopt;
        const auto* outputs = xcb_randr_get_screen_resources_current_outputs(res.get());
        const int count = xcb_randr_get_screen_resources_current_outputs_length(res.get());
        for (int i = 0; i < count; ++i) {
            if (wanted(*c, outputs[i], res->config_timestamp)) return describe(*c, *res, outputs[i]);
        }
    } catch (const X11Error&) {
    }
    return std::nullopt;
}

std::optional<OutputState> X11DisplayModes::output(std::uint32_t display) {
    return findOutput([display](XcbConnection&, xcb_randr_output_t output, xcb_timestamp_t) { return output == display; });
}

std::optional<OutputState> X11DisplayModes::outputNamed(const std::string& name) {
    return findOutput([&name](XcbConnection& c, xcb_randr_output_t output, xcb_timestamp_t time) {
        auto info = outputInfo(c, output, time);
        return info && nameOf(*info) == name;
    });
}

bool X11DisplayModes::setMode(std::uint32_t display, std::uint32_t mode) {
    auto* c = connection();
    if (!c) return false;
    try {
        auto res = resources(*c);
        if (!res) return false;
        auto info = outputInfo(*c, display, res->config_timestamp);
        // Only an output that already has a CRTC can switch: the position, rotation and outputs of
        // that CRTC are reused, and none is picked for a dark output.
        if (!info || info->crtc == XCB_NONE) return false;
        const auto crtc = info->crtc;
        auto current = crtcInfo(*c, crtc, res->config_timestamp);
        if (!current) return false;
        const auto modes = screenModes(*res);
        auto target = std::find_if(modes.begin(), modes.end(), [&](const OutputMode& m) { return m.id == mode; });
        if (target == modes.end()) return false;

        // The screen must hold every display before and after the switch.
        std::int64_t width = 0, height = 0;
        const auto* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.get());
        const int crtcCount = xcb_randr_get_screen_resources_current_crtcs_length(res.get());
        for (int i = 0; i < crtcCount; ++i) {
            std::int64_t x, y, w, h;
            if (crtcs[i] == crtc) {
                x = current->x;
                y = current->y;
                // A mode's size is given unrotated, so a quarter turn swaps it; the other CRTCs
                // report theirs already rotated. With 1920 × 1080 at the origin and this display
                // at x = 1920, a 2560 × 1440 target needs a 4480 × 1440 screen, or 3360 × 2560
                // when sideways.
                w = sideways(current->rotation) ? target->height : target->width;
                h = sideways(current->rotation) ? target->width : target->height;
            } else {
                auto other = crtcInfo(*c, crtcs[i], res->config_timestamp);
                if (!other || other->mode == XCB_NONE) continue;
                x = other->x;
                y = other->y;
                w = other->width;
                h = other->height;
            }
            width = std::max(width, x + w);
            height = std::max(height, y + h);
        }
        auto geometry = c->reply(xcb_get_geometry_reply, xcb_get_geometry(c->get(), c->root()));
        if (!geometry) return false;
        const std::int64_t screenWidth = geometry->width, screenHeight = geometry->height;
        const auto& setup = c->screen();
        // One density, taken from the width, serves both axes; without a width it is 96 pixels per
        // inch, where 1920 pixels give 508 mm.
        const double mmPerPixel = setup.width_in_pixels > 0
                                      ? double(setup.width_in_millimeters) / double(setup.width_in_pixels)
                                      : 25.4 / 96;
        const auto resize = [&](std::int64_t w, std::int64_t h) {
            return !c->check(xcb_randr_set_screen_size_checked(
                c->get(), c->root(), std::uint16_t(w), std::uint16_t(h), std::uint32_t(std::lround(double(w) * mmPerPixel)),
                std::uint32_t(std::lround(double(h) * mmPerPixel))));
        };
        // The server refuses a CRTC reaching beyond the screen, so growth comes before the switch
        // and shrinking after it. Each axis takes the larger size first: from 1920 × 1080 to 1280
        // × 1440 the screen goes through 1920 × 1440.
        if (width > screenWidth || height > screenHeight) {
            if (!resize(std::max(width, screenWidth), std::max(height, screenHeight))) return false;
        }
        // The configuration timestamp lets the server refuse the switch if the setup changed since
        // the snapshot. Passing all the CRTC's outputs keeps those that share it lit.
        auto set = c->reply(xcb_randr_set_crtc_config_reply,
                            xcb_randr_set_crtc_config(c->get(), crtc, XCB_CURRENT_TIME, res->config_timestamp,
                                                      current->x, current->y, mode, current->rotation,
                                                      xcb_randr_get_crtc_info_outputs_length(current.get()),
                                                      xcb_randr_get_crtc_info_outputs(current.get())));
        const bool switched = set && set->status == XCB_RANDR_SET_CONFIG_SUCCESS;
        // Shrinks back to what the displays now cover (or to where it was).
        if (switched && (width < screenWidth || height < screenHeight)) resize(width, height);
        if (!switched && (width > screenWidth || height > screenHeight)) resize(screenWidth, screenHeight);
        return switched;
    } catch (const X11Error&) {
        return false;
    }
}

std::optional<OutputMode> X11DisplayModes::addMode(std::uint32_t display, std::int64_t width, std::int64_t height) {
    auto* c = connection();
    // The upper bound also keeps the 32-bit pixel clock from overflowing: 8192 × 8192 at 60 Hz
    // needs about 4.222 GHz, under the limit of about 4.295.
    if (!c || width < 8 || height < 8 || width > 8192 || height > 8192) return std::nullopt;
    try {
        auto info = reducedBlanking(std::uint16_t(width), std::uint16_t(height), 60);
        // A name still taken (by a mode of an earlier run that could not
        // be deleted) is refused; the next number is tried.
        for (int attempt = 0; attempt < 8; ++attempt) {
            // The counter grows with each attempt, across calls and sizes, so this object does not
            // repeat a refused name; from 2 on it becomes the suffix, as in "-2".
            const std::string name = std::to_string(width) + "x" + std::to_string(height) + "_velmora" +
                                     (++modesMade_ > 1 ? "-" + std::to_string(modesMade_) : "");
            info.name_len = std::uint16_t(name.size());
            auto made = c->reply(xcb_randr_create_mode_reply,
                                 xcb_randr_create_mode(c->get(), c->root(), info, std::uint32_t(name.size()), name.data()));
            if (!made) continue;
            info.id = made->mode;
            // The mode exists on the server by now, so when it cannot be attached it is destroyed
            // rather than left behind holding its name.
            if (c->check(xcb_randr_add_output_mode_checked(c->get(), display, made->mode))) {
                c->check(xcb_randr_destroy_mode_checked(c->get(), made->mode));
                return std::nullopt;
            }
            return outputMode(info, name);
        }
    } catch (const X11Error&) {
    }
    return std::nullopt;
}

void X11DisplayModes::deleteMode(std::uint32_t display, std::uint32_t mode) {
    auto* c = connection();
    if (!c) return;
    try {
        // Detached first, because the server refuses to destroy a mode an output still lists. The
        // result of either request is ignored.
        c->check(xcb_randr_delete_output_mode_checked(c->get(), display, mode));
        c->check(xcb_randr_destroy_mode_checked(c->get(), mode));
    } catch (const X11Error&) {
    }
}

}  // namespace vel
