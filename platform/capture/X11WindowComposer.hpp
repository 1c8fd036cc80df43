#pragma once

#include "kit/base/Geometry.hpp"
#include "platform/capture/X11ScreenGrabber.hpp"
#include "platform/x11/AtomCache.hpp"
#include "platform/x11/XcbConnection.hpp"

#include <xcb/damage.h>
#include <xcb/render.h>

#include <cstdint>
#include <set>
#include <vector>

namespace vel {

// The screen without some windows (the host's own cover): the root's
// children are redirected off screen, and each picture is composed from the
// root's background and the mapped top-level windows that are not excluded,
// bottom to top, with XRender into a pixmap that is then read once.
//
// An opaque window over everything leaves the root without damage for what
// changes under it, so each top-level window gets a damage object of its
// own. Excluded ids are matched through their top-level ancestor, so a
// window manager's frame around an excluded window goes too.
//
// Lives on its connection's thread; the owner feeds it the connection's
// events through handle(). Redirection ends when it is destroyed.
class X11WindowComposer {
public:
    // Throws X11Error when Composite 0.2 or RENDER 0.11 is missing.
    X11WindowComposer(XcbConnection& connection, std::set<std::uint32_t> excluded);
    ~X11WindowComposer();
    X11WindowComposer(const X11WindowComposer&) = delete;
    X11WindowComposer& operator=(const X11WindowComposer&) = delete;

    void setExcluded(std::set<std::uint32_t> excluded);

    // One event of the connection; true when it changes what the composed
    // picture shows.
    bool handle(const xcb_generic_event_t& event);

    // Composes `area` of the screen (pixels) and reads it with `grabber`.
    GrabbedImage compose(X11ScreenGrabber& grabber, const Rect& area);

private:
    struct TopLevel {
        xcb_window_t id = 0;
        xcb_damage_damage_t damage = 0;
    };

    void refreshWindows();
    void forgetWindows();
    xcb_render_pictformat_t formatFor(xcb_visualid_t visual, std::uint8_t depth);
    xcb_window_t topLevelOf(xcb_window_t window);
    void ensureTarget(int width, int height);

    XcbConnection& connection_;
    AtomCache atoms_{connection_};
    std::set<std::uint32_t> excludedIDs_;
    std::set<xcb_window_t> excludedTopLevels_;
    std::vector<TopLevel> windows_;  // bottom to top
    bool windowsStale_ = true;
    bool exclusionStale_ = true;
    std::uint8_t damageEvent_ = 0;
    XcbReply<xcb_render_query_pict_formats_reply_t> formats_;
    xcb_pixmap_t target_ = 0;
    xcb_render_picture_t targetPicture_ = 0;
    int targetWidth_ = 0;
    int targetHeight_ = 0;
};

}  // namespace vel
