/*
 * Asks the X server for the pointer's root coordinates, opening a connection when a call finds
 * none and dropping it on an error.
 */
#include "platform/capture/X11PointerLocation.hpp"

namespace vel {

std::optional<Point> X11PointerLocation::location() {
    if (!connection_) {
        const auto now = SteadyClock::now();
        // Applies only without a connection: 400 ms after an attempt the call returns none, 1200
        // ms after it tries again.
        if (lastAttempt_ && now - *lastAttempt_ < std::chrono::seconds(1)) return std::nullopt;
        lastAttempt_ = now;
        try {
            connection_ = XcbConnection::open(display_);
        } catch (const X11Error&) {
            return std::nullopt;
        }
    }
    try {
        auto answer = connection_->reply(xcb_query_pointer_reply, xcb_query_pointer(connection_->get(), connection_->root()));
        if (!answer || !answer->same_screen) return std::nullopt;
        return Point{double(answer->root_x), double(answer->root_y)};
    } catch (const X11Error&) {
        connection_.reset();
        return std::nullopt;
    }
}

}  // namespace vel
