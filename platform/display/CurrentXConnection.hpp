#pragma once

#include "kit/base/Queue.hpp"
#include "platform/display/DisplaySession.hpp"
#include "platform/x11/XcbConnection.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vel {

// An X connection for whatever server the display session reaches now, for
// a component that asks the server as it goes rather than watching it. A
// connection to a server that went away does not know so until it is asked
// something, and then answers that question as if the server showed
// nothing; so a server that came back (a new connection number) gets a new
// connection before anything is asked, and none is kept while the session
// reaches no server. Used from its owner's queue only; the session is read
// there.
class CurrentXConnection {
public:
    // `accepted` checks each connection once, as it is opened (an extension
    // the owner needs, say); a refused one is dropped and tried again at the
    // next question. It may throw X11Error, which refuses too.
    CurrentXConnection(std::shared_ptr<DisplaySession> session, std::optional<std::string> display,
                       std::function<bool(XcbConnection&)> accepted = {});

    // How long a server the session reaches, but whose connection here
    // could not be opened or was refused, waits before the next try: an
    // owner may ask for every input event.
    static constexpr auto retryPause = std::chrono::seconds(1);

    // The connection to the server the session reaches now; none while it
    // reaches none, or when this display cannot be opened or was refused.
    XcbConnection* get();
    // Whether a connection is open, without asking the session.
    bool isOpen() const { return connection_ != nullptr; }
    // How many connections have been opened: a new number is a new
    // connection, whose answers owe nothing to the last one's.
    std::uint64_t opened() const { return opened_; }

private:
    std::shared_ptr<DisplaySession> session_;
    std::optional<std::string> display_;
    std::function<bool(XcbConnection&)> accepted_;
    std::unique_ptr<XcbConnection> connection_;
    // The session's connection number the connection was opened for.
    std::uint64_t madeFor_ = 0;
    std::uint64_t opened_ = 0;
    std::optional<TimePoint> failedAt_;
};

}  // namespace vel
