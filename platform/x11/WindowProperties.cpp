/*
 * Reads window properties from the X server into values of their own, and splits the bytes of
 * WM_CLASS into its two names. Each read is one blocking round trip.
 */
#include "platform/x11/WindowProperties.hpp"

namespace vel {

// Asks for at most 1024 units of four bytes, so a longer list is cut to its first 1024 values. The
// type is not checked, only the format, which lets windows and atoms through as well as cardinals.
std::optional<std::vector<std::uint32_t>> cardinalProperty(XcbConnection& x, xcb_window_t window, xcb_atom_t property) {
    auto reply = x.reply(xcb_get_property_reply,
                         xcb_get_property(x.get(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 32) return std::nullopt;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes are 3 values.
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
    return std::vector<std::uint32_t>(values, values + count);
}

// The limit counts four-byte units here too: 256 of them are 1024 bytes of text.
std::optional<std::string> textProperty(XcbConnection& x, xcb_window_t window, xcb_atom_t property) {
    auto reply = x.reply(xcb_get_property_reply,
                         xcb_get_property(x.get(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8) return std::nullopt;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

WmClassNames wmClassNames(const std::string& bytes) {
    const auto split = bytes.find('\0');
    WmClassNames names{bytes.substr(0, split), std::nullopt};
    if (split == std::string::npos) return names;
    names.className = bytes.substr(split + 1);
    // Drops the closing NUL and whatever follows it; a class without one is kept whole.
    if (const auto end = names.className->find('\0'); end != std::string::npos) names.className->resize(end);
    return names;
}

}  // namespace vel
