/*
 * Opens an X connection when first asked and hands out the same one until it is lost or the
 * session's connection number changes.
 */
#include "platform/display/CurrentXConnection.hpp"

namespace vel {

CurrentXConnection::CurrentXConnection(std::shared_ptr<DisplaySession> session, std::optional<std::string> display,
                                       std::function<bool(XcbConnection&)> accepted)
    : session_(std::move(session)), display_(std::move(display)), accepted_(std::move(accepted)) {}

XcbConnection* CurrentXConnection::get() {
    const auto facts = session_->facts();
    if (!facts.connected) {
        connection_.reset();
        return nullptr;
    }
    if (connection_ && !connection_->isLost() && facts.connection == madeFor_) return connection_.get();
    const auto now = SteadyClock::now();
    // The pause holds only for the number that last failed. A new number skips it, and so does a
    // connection that was open and got lost.
    if (!connection_ && facts.connection == madeFor_ && failedAt_ && now - *failedAt_ < retryPause) return nullptr;
    connection_.reset();
    connection_ = XcbConnection::tryOpen(display_);
    // Recorded even when opening failed, so the pause can recognise the server.
    madeFor_ = facts.connection;
    try {
        if (connection_ && accepted_ && !accepted_(*connection_)) connection_.reset();
    } catch (const X11Error&) {
        connection_.reset();
    }
    if (connection_) {
        ++opened_;
        failedAt_.reset();
    } else {
        failedAt_ = now;
    }
    return connection_.get();
}

}  // namespace vel
