#pragma once

#include "host/engine/session/EngineLink.hpp"
#include "kit/base/Queue.hpp"
#include "platform/display/DisplaySession.hpp"

#include <cstdint>
#include <memory>

namespace vel {

// The display server under the host, as the X-facing parts must follow it:
// it went away (DisplayServerLost), it came back (a new connection:
// DisplayServerBack, and every such part reconnects; once the main queue has
// run what they left there too, DisplayServerReady), or it shows other
// displays (DisplaysMoved). Lives on the engine queue from start(); made
// against the server as it is at construction, so a change in between is
// acted on at start.
class DisplayFollow : public std::enable_shared_from_this<DisplayFollow> {
public:
    static std::shared_ptr<DisplayFollow> make(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> main,
                                               std::shared_ptr<DisplaySession> session, EngineLink& link);

    void start();
    // A phone wants a picture now: a server that went away is tried at
    // once, not at its next turn.
    void reachIfLost();

private:
    DisplayFollow(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> main, std::shared_ptr<DisplaySession> session,
                  EngineLink& link);
    void changed(const DisplayFacts& facts);
    void back();

    std::shared_ptr<Queue> queue_;
    std::shared_ptr<Queue> main_;
    std::shared_ptr<DisplaySession> session_;
    std::shared_ptr<EngineLink> link_;
    // The server as last seen, and the connection the parts were made for.
    DisplayFacts facts_;
    std::uint64_t partsMadeFor_ = 0;
    DisplaySession::Subscription watch_;
};

}  // namespace vel
