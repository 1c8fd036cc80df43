#pragma once

#include "kit/base/Published.hpp"
#include "platform/display/DisplayModes.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// What the host knows of its display server at one moment.
struct DisplayFacts {
    // The server can be reached now.
    bool connected = false;
    // How many times the server has been reached: a new number is a new
    // connection (the server came back, or came for the first time), and
    // whatever was made for the old one must be made anew. 0 before the
    // first.
    std::uint64_t connection = 0;
    // The active displays, mirrors left out, in the server's order; empty
    // while it cannot be reached. Refresh rates are not read here (the
    // display modes have them).
    std::vector<ActiveDisplay> displays;

    bool operator==(const DisplayFacts&) const = default;
};

// The pauses between tries to reach a display server that went away: 5 s
// at first, twice as long after each miss, never more than 30 s. A value
// type; reset() after a success.
class ReachPauses {
public:
    static constexpr std::chrono::seconds first{5};
    static constexpr std::chrono::seconds longest{30};

    ReachPauses() = default;
    // Other pauses, for a test that must tell what the pauses cause from
    // what else does.
    ReachPauses(std::chrono::seconds shortest, std::chrono::seconds most)
        : first_(shortest), longest_(most), pause_(shortest) {}

    std::chrono::seconds next() {
        const auto pause = pause_;
        pause_ = std::min(pause_ * 2, longest_);
        return pause;
    }
    void reset() { pause_ = first_; }

private:
    std::chrono::seconds first_ = first;
    std::chrono::seconds longest_ = longest;
    std::chrono::seconds pause_ = first;
};

// The host's display server as one thing every part follows: whether it can
// be reached and which displays it shows now. A resolution changed or a
// monitor plugged in or out shows in the facts at once; a server that went
// away is told once (in the log and the facts) and tried again with the
// pauses above, at once when asked, and at once when a server on this
// machine starts listening on the display's socket, until it is back with
// a new connection number.
//
// Any thread may call it; observers run on the session's own thread, after
// the change, and hop to their own queue.
class DisplaySession {
public:
    using Subscription = Published<DisplayFacts>::Subscription;

    virtual ~DisplaySession() = default;

    virtual DisplayFacts facts() const = 0;
    // `changed` runs with the facts after every later change.
    [[nodiscard]] virtual Subscription subscribe(std::function<void(const DisplayFacts&)> changed) = 0;
    // Tries to reach the server now when it cannot be reached: a phone is
    // starting a session and should not wait for the next try.
    virtual void reachNow() = 0;
};

// The X server of `display` (else $DISPLAY), watched on a connection and a
// thread ("velmora.display") of its own; the first try is made before this
// returns. Without a display named, a session that is never connected and
// never tries.
std::shared_ptr<DisplaySession> makeX11DisplaySession(const std::optional<std::string>& display = std::nullopt,
                                                      ReachPauses pauses = {});

}  // namespace vel
