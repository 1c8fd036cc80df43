#include "platform/cover/PointerHider.hpp"

#include "platform/capture/PointerHiding.hpp"
#include "platform/x11/XcbConnection.hpp"

#include <xcb/xfixes.h>

namespace vel {

PointerHider::PointerHider(std::optional<std::string> display) : display_(std::move(display)) {}

PointerHider::~PointerHider() { show(); }

void PointerHider::hide() {
    if (hidden_) return;
    try {
        if (!x_ || x_->isLost()) x_ = XcbConnection::open(display_);
        x_->requireExtension(X11Extension::xfixes, 4, 0);
        if (x_->check(xcb_xfixes_hide_cursor_checked(x_->get(), x_->root()))) return;
    } catch (const X11Error&) {
        // No display to hide it on: the pointer simply stays.
        return;
    }
    hidden_ = true;
    setHostHidesPointer(true);
}

void PointerHider::show() {
    if (!hidden_) return;
    hidden_ = false;
    setHostHidesPointer(false);
    try {
        x_->check(xcb_xfixes_show_cursor_checked(x_->get(), x_->root()));
    } catch (const X11Error&) {
        // The connection is gone, and with it the hide.
    }
}

}  // namespace vel
