/*
 * Brings an application's window to the front by asking the X11 window manager. Each activate()
 * call opens its own connection, walks the window manager's client list, matches windows by their
 * WM_CLASS and sends an activation request for the first match. The object itself holds only the
 * display name, so no X resources outlive a call.
 */
#include "platform/apps/AppWindows.hpp"
#include "platform/x11/AtomCache.hpp"
#include "platform/x11/WindowProperties.hpp"
#include "platform/x11/XcbConnection.hpp"


namespace vel {

namespace {

class X11AppWindows final : public AppWindows {
public:
    explicit X11AppWindows(std::optional<std::string> display) : display_(std::move(display)) {}

    // True means that a matching window was found and the request was sent; whether the window is
    // raised is up to the window manager. False covers no match as well as a failed connection.
    bool activate(const InstalledApp& app, const std::string& program) override {
        try {
            auto connection = XcbConnection::open(display_);
            AtomCache atoms(*connection);
            atoms.prefetch({"_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW"});
            // The list is in mapping order, oldest first, so of several matching windows the
            // oldest is chosen.
            for (const auto window : clientList(*connection, atoms.get("_NET_CLIENT_LIST"))) {
                const auto [instance, windowClass] = wmClass(*connection, window);
                if (!windowBelongsTo(app, program, instance, windowClass)) continue;
                requestActivation(*connection, window, atoms.get("_NET_ACTIVE_WINDOW"));
                return true;
            }
        } catch (const Error& error) {
            // No display, or it went away: there is no window to bring forward.
        }
        return false;
    }

private:
    // The length is counted in 32-bit units, so up to 4096 windows are read. A missing property
    // has format 0 and yields an empty list.
    static std::vector<xcb_window_t> clientList(XcbConnection& c, xcb_atom_t property) {
        auto reply = c.reply(xcb_get_property_reply,
                             xcb_get_property(c.get(), 0, c.root(), property, XCB_ATOM_WINDOW, 0, 4096));
        if (!reply || reply->format != 32) return {};
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
        // The value length is in bytes and a window id takes four of them: 12 bytes are three
        // windows.
        return {ids, ids + xcb_get_property_value_length(reply.get()) / 4};
    }

    // WM_CLASS holds the instance and class names as zero-terminated strings in one value, of
    // which up to 1024 bytes (256 units) are read. Both names come back empty when the window has
    // no such property.
    static std::pair<std::string, std::string> wmClass(XcbConnection& c, xcb_window_t window) {
        auto reply = c.reply(xcb_get_property_reply,
                             xcb_get_property(c.get(), 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256));
        if (!reply || reply->format != 8) return {};
        const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
        auto names = wmClassNames(
            std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))));
        return {std::move(names.instance), names.className.value_or("")};
    }

    static void requestActivation(XcbConnection& c, xcb_window_t window, xcb_atom_t activeWindow) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = activeWindow;
        message.data.data32[0] = 2;  // asked for by a pager, on the user's behalf
        message.data.data32[1] = XCB_CURRENT_TIME;
        // Sent to the root window, not to the window itself: the substructure masks are what
        // deliver the event to the window manager.
        xcb_send_event(c.get(), 0, c.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        c.flush();
        // A round trip, so the request has reached the server before the
        // connection closes.
        c.reply(xcb_get_input_focus_reply, xcb_get_input_focus(c.get()));
    }

    std::optional<std::string> display_;
};

}  // namespace

std::unique_ptr<AppWindows> makeX11AppWindows(std::optional<std::string> display) {
    return std::make_unique<X11AppWindows>(std::move(display));
}

}  // namespace vel
