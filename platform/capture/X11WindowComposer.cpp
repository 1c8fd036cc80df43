/*
 * Builds a picture of the screen that lacks chosen windows, by drawing the other top-level windows
 * over the root's background into a pixmap. handle() answers damage and marks the window list or
 * the exclusions stale; the lookups that follow from this wait until the next compose(). compose()
 * brings both up to date, draws from bottom to top and reads the pixmap through the grabber.
 * Events must therefore keep reaching handle(), or the list goes out of date and windows stop
 * reporting damage.
 */
#include "platform/capture/X11WindowComposer.hpp"

#include <xcb/composite.h>

#include <algorithm>

namespace vel {

X11WindowComposer::X11WindowComposer(XcbConnection& connection, std::set<std::uint32_t> excluded)
    : connection_(connection), excludedIDs_(std::move(excluded)) {
    connection.requireExtension(X11Extension::composite, 0, 2);
    connection.requireExtension(X11Extension::render, 0, 11);
    connection.requireExtension(X11Extension::damage, 1, 0);
    // Extension event numbers are given out by the server, so this one is worked out from the
    // extension's first event.
    damageEvent_ = static_cast<std::uint8_t>(connection.extension(X11Extension::damage).firstEvent + XCB_DAMAGE_NOTIFY);
    formats_ = connection.reply(xcb_render_query_pict_formats_reply, xcb_render_query_pict_formats(connection.get()));
    if (!formats_) throw X11Error(X11Error::Code::requestFailed, "the X server did not list its picture formats");
    auto* c = connection.get();
    // Redirected windows keep their whole contents off screen, even where another window covers
    // them, which is what lets compose() draw what lies under an excluded one. In automatic mode
    // the server still paints them on the screen itself.
    if (connection.check(xcb_composite_redirect_subwindows_checked(c, connection.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC))) {
        throw X11Error(X11Error::Code::requestFailed, "the X server refused to redirect the windows");
    }
    // Brings the create, destroy, map, configure, circulate and reparent events of the root's
    // children that handle() relies on. It replaces the mask this connection had on the root.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, connection.root(), XCB_CW_EVENT_MASK, &mask);
}

X11WindowComposer::~X11WindowComposer() {
    // Nothing can be sent on a lost connection, and the server frees a client's resources when it
    // closes.
    if (connection_.isLost()) return;
    auto* c = connection_.get();
    forgetWindows();
    if (targetPicture_) xcb_render_free_picture(c, targetPicture_);
    if (target_) xcb_free_pixmap(c, target_);
    const std::uint32_t none = 0;
    xcb_change_window_attributes(c, connection_.root(), XCB_CW_EVENT_MASK, &none);
    xcb_composite_unredirect_subwindows(c, connection_.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    // Requests are only buffered until something flushes them, and no reply is awaited here.
    xcb_flush(c);
}

// Takes effect at the next compose(); until then handle() still judges damage by the old top-level
// windows.
void X11WindowComposer::setExcluded(std::set<std::uint32_t> excluded) {
    excludedIDs_ = std::move(excluded);
    exclusionStale_ = true;
}

bool X11WindowComposer::handle(const xcb_generic_event_t& event) {
    // The top bit only says that another client sent the event with SendEvent.
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == damageEvent_) {
        const auto& notify = reinterpret_cast<const xcb_damage_notify_event_t&>(event);
        auto it = std::find_if(windows_.begin(), windows_.end(),
                               [&](const TopLevel& w) { return w.damage == notify.damage; });
        // Damage from an object already dropped by refreshWindows() can still be in the queue.
        if (it == windows_.end()) return false;
        // At the non-empty level the server reports once and stays silent until the region is
        // emptied, so each report is answered, even for an excluded window whose damage does not
        // count as a change.
        xcb_damage_subtract(connection_.get(), it->damage, XCB_NONE, XCB_NONE);
        return excludedTopLevels_.count(it->id) == 0;
    }
    switch (type) {
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_CONFIGURE_NOTIFY:
        case XCB_CREATE_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
            windowsStale_ = true;
            return true;
        case XCB_REPARENT_NOTIFY:
            // A window manager framing a window changes which top-level it is under.
            windowsStale_ = true;
            // The excluded id may now sit under a new frame, so its top-level ancestor has to be
            // looked up again.
            exclusionStale_ = true;
            return true;
        default: return false;
    }
}

void X11WindowComposer::forgetWindows() {
    for (const auto& window : windows_) xcb_damage_destroy(connection_.get(), window.damage);
    windows_.clear();
}

// Matches the known windows against the root's present children and keeps the damage objects of
// those that remain. If 1, 2, 3 were known and the server lists 1, 3, 4, then 1 and 3 are carried
// over, 4 gets a new object and that of 2 is destroyed. QueryTree lists children from bottom to
// top, and `kept` preserves that order for drawing.
void X11WindowComposer::refreshWindows() {
    auto* c = connection_.get();
    auto tree = connection_.reply(xcb_query_tree_reply, xcb_query_tree(c, connection_.root()));
    if (!tree) throw X11Error(X11Error::Code::requestFailed, "the X server did not list its windows");
    const auto* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<TopLevel> kept;
    for (int i = 0; i < count; ++i) {
        auto known = std::find_if(windows_.begin(), windows_.end(), [&](const TopLevel& w) { return w.id == children[i]; });
        if (known != windows_.end()) {
            kept.push_back(*known);
            // Zero marks the object as carried over, so the loop below does not destroy it.
            known->damage = 0;
            continue;
        }
        TopLevel window{children[i], connection_.generateId()};
        // A window that is already gone makes an error event, which is ignored.
        xcb_damage_create(c, window.damage, window.id, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        // Starting from an empty region makes the next drawing a change to non-empty, which is
        // what sends an event.
        xcb_damage_subtract(c, window.damage, XCB_NONE, XCB_NONE);
        kept.push_back(window);
    }
    for (const auto& gone : windows_) {
        if (gone.damage) xcb_damage_destroy(c, gone.damage);
    }
    windows_ = std::move(kept);
    // Cleared last, so a failed query leaves the list stale and the next compose() tries again.
    windowsStale_ = false;
}

// Climbs one parent per round trip until the parent is the root. A window that is gone, or nested
// 64 levels deep or more, gives XCB_NONE, which compose() leaves out of the set.
xcb_window_t X11WindowComposer::topLevelOf(xcb_window_t window) {
    for (int depth = 0; depth < 64; ++depth) {
        auto tree = connection_.reply(xcb_query_tree_reply, xcb_query_tree(connection_.get(), window));
        if (!tree) return XCB_NONE;
        if (tree->parent == connection_.root() || tree->parent == XCB_NONE) return window;
        window = tree->parent;
    }
    return XCB_NONE;
}

// Depth and visual must both match. 0 means RENDER has no format for the pair, and compose() then
// skips the window.
xcb_render_pictformat_t X11WindowComposer::formatFor(xcb_visualid_t visual, std::uint8_t depth) {
    for (auto screens = xcb_render_query_pict_formats_screens_iterator(formats_.get()); screens.rem > 0;
         xcb_render_pictscreen_next(&screens)) {
        for (auto depths = xcb_render_pictscreen_depths_iterator(screens.data); depths.rem > 0;
             xcb_render_pictdepth_next(&depths)) {
            if (depths.data->depth != depth) continue;
            for (auto visuals = xcb_render_pictdepth_visuals_iterator(depths.data); visuals.rem > 0;
                 xcb_render_pictvisual_next(&visuals)) {
                if (visuals.data->visual == visual) return visuals.data->format;
            }
        }
    }
    return 0;
}

// Keeps the pixmap while the size stays the same, so repeated pictures of one area allocate
// nothing. It has the root's depth because the grabber reads only drawables of the screen's depth.
void X11WindowComposer::ensureTarget(int width, int height) {
    if (target_ && targetWidth_ == width && targetHeight_ == height) return;
    auto* c = connection_.get();
    if (targetPicture_) xcb_render_free_picture(c, targetPicture_);
    if (target_) xcb_free_pixmap(c, target_);
    const auto& screen = connection_.screen();
    target_ = connection_.generateId();
    xcb_create_pixmap(c, screen.root_depth, target_, screen.root, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height));
    targetPicture_ = connection_.generateId();
    xcb_render_create_picture(c, targetPicture_, target_, formatFor(screen.root_visual, screen.root_depth), 0, nullptr);
    targetWidth_ = width;
    targetHeight_ = height;
}

GrabbedImage X11WindowComposer::compose(X11ScreenGrabber& grabber, const Rect& area) {
    auto* c = connection_.get();
    const auto& screen = connection_.screen();
    if (windowsStale_) refreshWindows();
    // Each id costs at least one round trip, so the ancestors are kept until the set changes or a
    // window is reparented.
    if (exclusionStale_) {
        excludedTopLevels_.clear();
        for (auto id : excludedIDs_) {
            if (auto top = topLevelOf(id)) excludedTopLevels_.insert(top);
        }
        exclusionStale_ = false;
    }
    const int width = static_cast<int>(area.width);
    const int height = static_cast<int>(area.height);
    const auto left = static_cast<std::int16_t>(area.x);
    const auto top = static_cast<std::int16_t>(area.y);
    ensureTarget(width, height);

    // Every question goes out before the first answer is read.
    const auto background = xcb_get_property(c, 0, connection_.root(), atoms_.get("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 0, 1);
    struct Asked {
        xcb_window_t id;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
    };
    // Asking for all windows at once costs about one round trip of waiting; asking in turn would
    // cost two per window.
    std::vector<Asked> asked;
    for (const auto& window : windows_) {
        if (excludedTopLevels_.count(window.id)) continue;
        asked.push_back({window.id, xcb_get_window_attributes(c, window.id), xcb_get_geometry(c, window.id)});
    }

    const xcb_rectangle_t whole{0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
    const xcb_render_color_t black{0, 0, 0, 0xffff};
    // The pixmap still holds the previous picture; opaque black replaces it and shows wherever
    // neither background nor window is drawn.
    xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, targetPicture_, black, 1, &whole);
    // The property should hold one 32-bit pixmap id, hence 4 bytes; without it the background
    // stays black.
    if (auto property = connection_.reply(xcb_get_property_reply, background);
        property && xcb_get_property_value_length(property.get()) == 4) {
        const auto pixmap = *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(property.get()));
        const auto picture = connection_.generateId();
        xcb_render_create_picture(c, picture, pixmap, formatFor(screen.root_visual, screen.root_depth), 0, nullptr);
        // Reading from (left, top) puts the background of the wanted area at the target's origin.
        xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, picture, XCB_NONE, targetPicture_, left, top, 0, 0, 0, 0,
                             static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
        xcb_render_free_picture(c, picture);
    }
    for (const auto& question : asked) {
        // Both answers are collected before either is tested, so none stays queued in XCB.
        auto attributes = connection_.reply(xcb_get_window_attributes_reply, question.attributes);
        auto geometry = connection_.reply(xcb_get_geometry_reply, question.geometry);
        if (!attributes || !geometry) continue;  // gone meanwhile
        // An unmapped window shows nothing, and an input-only one has no pixels to draw.
        if (attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) continue;
        const auto format = formatFor(attributes->visual, geometry->depth);
        if (!format) continue;
        const auto picture = connection_.generateId();
        // Without this, drawing from the window would leave out the areas its child windows cover.
        const std::uint32_t includeInferiors = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
        xcb_render_create_picture(c, picture, question.id, format, XCB_RENDER_CP_SUBWINDOW_MODE, &includeInferiors);
        // Geometry gives the border's outer corner, while the window's pixels start inside it: x
        // 100 with a border of 2 and an area starting at 80 lands at 22. A window that starts left
        // of the area gets a negative value, and RENDER clips it.
        const int x = geometry->x + geometry->border_width - left;
        const int y = geometry->y + geometry->border_width - top;
        // OVER blends windows that have an alpha channel with what lies below them, which is why
        // the order from bottom to top matters.
        xcb_render_composite(c, XCB_RENDER_PICT_OP_OVER, picture, XCB_NONE, targetPicture_, 0, 0, 0, 0,
                             static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), geometry->width,
                             geometry->height);
        xcb_render_free_picture(c, picture);
    }
    // The read starts at (0, 0) because the target already begins at the area's corner. The server
    // handles one connection's requests in order, so the grabber must share this connection to see
    // the finished drawing.
    return grabber.grab(target_, 0, 0, width, height);
}

}  // namespace vel
