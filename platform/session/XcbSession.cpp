/*
 * Opens an X connection and reads atoms and window properties through it, each read sending a
 * request and blocking until the reply. Results are copied out before the reply block is freed,
 * and a failed read gives none or XCB_ATOM_NONE rather than throwing an X error.
 */
#include "platform/session/XcbSession.hpp"

#include <cstring>

namespace vel {

std::unique_ptr<XcbSession> XcbSession::open(const std::optional<std::string>& display) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display ? display->c_str() : nullptr, &screenNumber);
    // xcb_connect returns an object even on failure, and that object must be disconnected too.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Walks to the screen the display name chose: ":0.1" gives number 1, so one step. If rem
    // reaches 0, there is no such screen.
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<XcbSession>(new XcbSession(connection, screens.data->root));
}

XcbSession::~XcbSession() { xcb_disconnect(connection_); }

xcb_atom_t XcbSession::atom(std::string_view name) {
    const auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data());
    XcbBlock<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::optional<std::vector<std::uint32_t>> XcbSession::cardinals(xcb_window_t window, xcb_atom_t property) {
    // The length counts 4-byte units, so at most the first 1024 values are read.
    const auto cookie = xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    XcbBlock<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 32) return std::nullopt;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes hold 3 values.
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
    return std::vector<std::uint32_t>(values, values + count);
}

std::optional<std::string> XcbSession::text(xcb_window_t window, xcb_atom_t property) {
    // 256 units of 4 bytes: at most 1024 bytes, with any NULs inside kept.
    const auto cookie = xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    XcbBlock<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8) return std::nullopt;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

}  // namespace vel
