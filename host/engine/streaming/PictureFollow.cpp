/*
 * Subscribes to five host events on construction and turns each into a call on the streaming
 * session. The handlers keep no state of their own: those that depend on the stream read the
 * link's facts when the event arrives, and do nothing if no phone is streaming with a request.
 */
#include "host/engine/streaming/PictureFollow.hpp"

#include "host/engine/session/HostEvents.hpp"

namespace vel {

PictureFollow::PictureFollow(StreamingSession& picture, EngineLink& link) : picture_(picture), link_(link.keep()) {
    auto& events = link_->events();
    events.on<events::DisplaysReshaped>([this] {
        const auto now = link_->facts();
        if (!now.streamingWithRequest()) return;
        picture_.startMedia(*now.request, true, 0);
        link_->events().announce<events::HostInfoChanged>();
    });
    events.on<events::DisplaysMoved>([this] {
        const auto now = link_->facts();
        if (!now.streamingWithRequest()) return;
        picture_.followDisplays(*now.request);
        link_->events().announce<events::HostInfoChanged>();
    });
    // Keys and buttons that were down while locked were let go before this.
    events.on<events::ScreenUnlocked>([this] {
        const auto now = link_->facts();
        // A picture still running only needs a fresh keyframe; one that has stopped is started
        // again from the phone's last known request.
        if (now.pictureRunning) {
            picture_.requestKeyframe();
        } else if (now.streamingWithRequest()) {
            picture_.startMedia(*now.request, false, 0);
        }
    });
    events.on<events::LockShownChanged>([this](const events::LockShownChanged& changed) {
        picture_.setShowsLockScreen(changed.shown);
        link_->events().announce<events::HostInfoChanged>();
    });
    events.on<events::DisplayServerReady>([this] {
        const auto now = link_->facts();
        // Unlike the display changes above, this announces no HostInfoChanged itself.
        if (now.streamingWithRequest()) picture_.resume(*now.request);
    });
}

}  // namespace vel
