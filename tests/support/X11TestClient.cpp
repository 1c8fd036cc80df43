/*
 * Puts windows, drawn content and a pointer image on an X display through one xcb connection, and
 * reads single pixels back. The constructor opens the connection and keeps the root window, which
 * the pixel reads, the cursor and the pointer requests work on. Requests are only queued by xcb,
 * so the methods that change the display finish with sync(), which makes the server catch up
 * before they return. A window manager acts in its own time, beyond what sync() can wait for, so
 * showWindow() also polls the window's map state.
 */
#include "tests/support/X11TestClient.hpp"

#include "platform/x11/XConnectionLock.hpp"
#include "tests/support/TextLikeDetail.hpp"

#include <xcb/render.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace vel::testing {

X11TestClient::X11TestClient(const std::string& display) {
    connection_ = vel::connectToX(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) throw std::runtime_error("cannot open " + display);
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    root_ = screen_->root;
    // The server expects a client to announce its XFixes version before it uses the extension, and
    // hidePointer() depends on that. The answer itself is not needed, so it is freed unread.
    auto* version = xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 5, 0), nullptr);
    std::free(version);
}

X11TestClient::~X11TestClient() { vel::disconnectFromX(connection_); }

// The focus is of no interest here. The server handles one connection's requests in order, so the
// arrival of this reply shows that the requests sent before it have been processed.
void X11TestClient::sync() {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

// Fetches a 1×1 image with all planes. The server answers with an error, and so with no reply,
// when the point lies outside the root, for example.
std::optional<std::uint32_t> X11TestClient::rootPixel(int x, int y) {
    auto* image = xcb_get_image_reply(connection_,
                                      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, std::int16_t(x),
                                                    std::int16_t(y), 1, 1, ~0u),
                                      nullptr);
    if (!image) return std::nullopt;
    std::optional<std::uint32_t> pixel;
    // Four bytes are needed to fill `value`; an image with fewer gives no pixel. The mask drops
    // the byte above the colour, so 0xff336699 is returned as 0x336699.
    if (xcb_get_image_data_length(image) >= 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, xcb_get_image_data(image), 4);
        pixel = value & 0xffffffu;
    }
    std::free(image);
    return pixel;
}

// The hints and the class are set before the map request because a window manager reads them when
// it takes the window over. The caller owns the returned window and can end it with destroy().
xcb_window_t X11TestClient::showWindow(int x, int y, int width, int height, std::uint32_t rgb, bool overrideRedirect,
                                       const std::string& wmClass) {
    const xcb_window_t window = xcb_generate_id(connection_);
    // X reads attribute values in the order of their mask bits, lowest first, so the background
    // pixel has to come before the override-redirect flag.
    const std::uint32_t values[] = {rgb, overrideRedirect ? 1u : 0u};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, std::int16_t(x), std::int16_t(y),
                      std::uint16_t(width), std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    if (!overrideRedirect) {
        // Placed where asked: a window manager honours a position the user gave.
        std::uint32_t hints[18] = {};
        hints[0] = 1 | 2 | 4 | 8;  // USPosition, USSize, PPosition, PSize
        hints[1] = std::uint32_t(x);
        hints[2] = std::uint32_t(y);
        hints[3] = std::uint32_t(width);
        hints[4] = std::uint32_t(height);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    }
    // Named before it is mapped, as applications do.
    if (!wmClass.empty()) setClass(window, wmClass);
    // For a window that is not override-redirect, a running window manager receives this request
    // in the server's place. The sync() below then proves only that the request was passed on,
    // which is why waitViewable() follows.
    xcb_map_window(connection_, window);
    sync();
    waitViewable(window);
    return window;
}

// Returns without a sign of failure once ten seconds have passed, so a return alone does not prove
// that the window is viewable.
void X11TestClient::waitViewable(xcb_window_t window) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        auto* attributes = xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
        // Viewable means that the window and all its ancestors are mapped. A missing reply counts
        // as not viewable, and the loop tries again.
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (viewable) return;
        // The window manager maps it when it gets to it; nothing tells this client.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A new background pixel alone leaves the screen as it was; clearing the area is what paints it. A
// width and height of 0 reach to the window's far edges, and the first 0 asks for no Expose
// events.
void X11TestClient::paint(xcb_window_t window, std::uint32_t rgb) {
    xcb_change_window_attributes(connection_, window, XCB_CW_BACK_PIXEL, &rgb);
    xcb_clear_area(connection_, 0, window, 0, 0, 0, 0);
    sync();
}

// Uses the strokes that textLikePicture() uses for the same size and seed, so the window's content
// can be matched with a computed picture.
void X11TestClient::paintDetail(xcb_window_t window, int width, int height, std::uint32_t seed) {
    // Drawn off screen and shown in one copy, as a double-buffered
    // application does: the screen changes at one moment.
    const xcb_pixmap_t page = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, screen_->root_depth, page, window, std::uint16_t(width), std::uint16_t(height));
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    const std::uint32_t white = 0xffffff;
    xcb_create_gc(connection_, gc, page, XCB_GC_FOREGROUND, &white);
    // A new pixmap's contents are undefined, so the whole page is filled with white before any
    // stroke is drawn.
    const xcb_rectangle_t all{0, 0, std::uint16_t(width), std::uint16_t(height)};
    xcb_poly_fill_rectangle(connection_, page, gc, 1, &all);
    const std::uint32_t black = 0x000000;
    xcb_change_gc(connection_, gc, XCB_GC_FOREGROUND, &black);
    std::vector<xcb_rectangle_t> strokes;
    for (const auto& s : textLikeStrokes(width, height, seed)) {
        strokes.push_back({std::int16_t(s.x), std::int16_t(s.y), std::uint16_t(s.width), std::uint16_t(s.height)});
    }
    // Sent in batches to keep each request within the server's length limit: a rectangle takes 8
    // bytes, so a full batch carries 32,000. With 9,000 strokes the batches are 4,000, 4,000 and
    // 1,000; with none, nothing is sent.
    for (std::size_t i = 0; i < strokes.size(); i += 4000) {
        const auto count = std::min<std::size_t>(4000, strokes.size() - i);
        xcb_poly_fill_rectangle(connection_, page, gc, std::uint32_t(count), strokes.data() + i);
    }
    xcb_copy_area(connection_, page, window, gc, 0, 0, 0, 0, std::uint16_t(width), std::uint16_t(height));
    // The copy above is handled before these two requests, so the page can go without waiting for
    // the copy to finish.
    xcb_free_gc(connection_, gc);
    xcb_free_pixmap(connection_, page);
    sync();
}

void X11TestClient::destroy(xcb_window_t window) {
    xcb_destroy_window(connection_, window);
    sync();
}

void X11TestClient::setClass(xcb_window_t window, const std::string& wmClass) {
    // WM_CLASS holds two strings, instance and class, each ended by a zero byte. Both get the same
    // name here: "probe" becomes 12 bytes, and the length sent has to include both zeros.
    const std::string names = wmClass + '\0' + wmClass + '\0';
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(names.size()), names.data());
    sync();
}

// The message names the window but is sent to the root, with the event masks under which a window
// manager listens. On return the server has handled the message; the window manager may not have
// acted on it yet.
void X11TestClient::activate(xcb_window_t window) {
    const std::string name = "_NET_ACTIVE_WINDOW";
    auto* atom = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    if (!atom) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom->atom;
    message.data.data32[0] = 2;  // from a pager: obeyed without focus-stealing rules
    message.data.data32[1] = XCB_CURRENT_TIME;
    free(atom);
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    sync();
}

// Builds the cursor in steps that depend on each other: pixels into a pixmap, a Render picture
// over the pixmap, a cursor from the picture, and then the cursor onto the root. `argb` must hold
// width × height values.
void X11TestClient::setRootCursor(int width, int height, int xhot, int yhot, const std::vector<std::uint32_t>& argb) {
    auto* formats = xcb_render_query_pict_formats_reply(connection_, xcb_render_query_pict_formats(connection_), nullptr);
    xcb_render_pictformat_t argb32 = 0;
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats); it.rem > 0; xcb_render_pictforminfo_next(&it)) {
        const auto& f = *it.data;
        // Looks for the layout of the caller's 0xAARRGGBB values: 8 bits of alpha from bit 24 and
        // red from bit 16. With another format the channels would be read from the wrong bits.
        if (f.type == XCB_RENDER_PICT_TYPE_DIRECT && f.depth == 32 && f.direct.alpha_mask == 0xff &&
            f.direct.alpha_shift == 24 && f.direct.red_shift == 16) {
            argb32 = f.id;
        }
    }
    std::free(formats);
    const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, 32, pixmap, root_, std::uint16_t(width), std::uint16_t(height));
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    // A graphics context works only with drawables of its own depth, so this one is made for the
    // 32-bit pixmap and not for the root.
    xcb_create_gc(connection_, gc, pixmap, 0, nullptr);
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(width), std::uint16_t(height), 0, 0,
                  0, 32, std::uint32_t(argb.size() * 4), reinterpret_cast<const std::uint8_t*>(argb.data()));
    const xcb_render_picture_t picture = xcb_generate_id(connection_);
    xcb_render_create_picture(connection_, picture, pixmap, argb32, 0, nullptr);
    const xcb_cursor_t cursor = xcb_generate_id(connection_);
    xcb_render_create_cursor(connection_, cursor, picture, std::uint16_t(xhot), std::uint16_t(yhot));
    xcb_change_window_attributes(connection_, root_, XCB_CW_CURSOR, &cursor);
    // The server keeps the cursor alive while the root uses it, so the client can give up its own
    // names for all four objects.
    xcb_render_free_picture(connection_, picture);
    xcb_free_gc(connection_, gc);
    xcb_free_pixmap(connection_, pixmap);
    xcb_free_cursor(connection_, cursor);
    sync();
}

// The detail value 0 makes x and y absolute positions on the root; 1 would make them offsets from
// the current position.
void X11TestClient::movePointer(int x, int y) {
    // Through XTest, as a device would: a warp makes no raw motion.
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, std::int16_t(x), std::int16_t(y), 0);
    sync();
}

void X11TestClient::hidePointer() {
    xcb_xfixes_hide_cursor(connection_, root_);
    sync();
}

}  // namespace vel::testing
