#pragma once

#include "host/engine/session/EngineLink.hpp"
#include "host/engine/streaming/StreamingSession.hpp"

namespace vel {

// What the streaming phone's picture follows: displays reshaped or moved,
// the screen unlocked, the lock screen shown to the phone (or no longer),
// and the display server ready again; where the host's description changes
// with it, HostInfoChanged follows the picture's own change. Made after
// every other part, so on a server that came back the phone hears the host
// again before its picture resumes. Lives on the engine queue; it only
// hears events.
class PictureFollow {
public:
    PictureFollow(StreamingSession& picture, EngineLink& link);

private:
    StreamingSession& picture_;
    std::shared_ptr<EngineLink> link_;
};

}  // namespace vel
