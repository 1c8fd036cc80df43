/*
 * Turns the X server's screen saver suspension on and off over a private connection, whose
 * presence is itself the record that the suspension is on.
 */
#include "platform/power/X11ScreenSaverSuspend.hpp"

#include "platform/x11/XcbConnection.hpp"

#include <xcb/screensaver.h>

namespace vel {

X11ScreenSaverSuspend::X11ScreenSaverSuspend(std::optional<std::string> display) : display_(std::move(display)) {}

X11ScreenSaverSuspend::~X11ScreenSaverSuspend() { set(false); }

void X11ScreenSaverSuspend::set(bool on) {
    if (on == (x_ != nullptr)) return;
    if (!on) {
        xcb_screensaver_suspend(x_->get(), 0);
        xcb_flush(x_->get());
        x_.reset();
        return;
    }
    auto x = XcbConnection::tryOpen(display_);
    if (!x) return;
    const auto* extension = xcb_get_extension_data(x->get(), &xcb_screensaver_id);
    if (!extension || !extension->present) return;
    // Suspend requests came with version 1.1 of the extension, the version asked for here.
    XcbReply<xcb_screensaver_query_version_reply_t> version(
        xcb_screensaver_query_version_reply(x->get(), xcb_screensaver_query_version(x->get(), 1, 1), nullptr));
    if (!version) return;
    xcb_screensaver_suspend(x->get(), 1);
    xcb_flush(x->get());
    // Kept once the request is sent: each earlier return closes the connection and leaves x_ null,
    // so the next set(true) tries again.
    x_ = std::move(x);
}

}  // namespace vel
