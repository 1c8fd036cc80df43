/*
 * Offers a key to the media player first and lets the player's reply decide: only a reply of not
 * sent moves the work to the engine queue, where the injector posts the key.
 */
#include "host/engine/status/MediaKeys.hpp"

#include "kit/base/Log.hpp"

namespace vel {

MediaKeys::MediaKeys(std::shared_ptr<Queue> main, std::shared_ptr<Queue> queue, std::shared_ptr<StatusProbes> players,
                     std::shared_ptr<InputInjecting> injector)
    : main_(std::move(main)), queue_(std::move(queue)), players_(std::move(players)), injector_(std::move(injector)) {}

void MediaKeys::press(int key) {
    VEL_ON_QUEUE(*main_);
    // Any number other than 0 or 1 counts as previous.
    const MediaKey media = key == playPause ? MediaKey::playPause : key == next ? MediaKey::next : MediaKey::previous;
    players_->pressMediaKey(key, [weak = weak_from_this(), media](bool sent) {
        if (sent) return;
        auto keys = weak.lock();
        if (!keys) return;
        // Only a weak reference crosses the queues, so a key still waiting is dropped once this
        // object is gone.
        keys->queue_->async([weak, media] {
            if (auto held = weak.lock()) held->pressOnDesktop(media);
        });
    });
}

void MediaKeys::pressOnDesktop(MediaKey key) {
    VEL_ON_QUEUE(*queue_);
    // Without a player to ask, the key goes to the desktop as if pressed here.
    Log::engine("no media player to send the key to: pressing it on the desktop");
    injector_->post(InputEvent(InputEvent::Media{key, true}));
    injector_->post(InputEvent(InputEvent::Media{key, false}));
}

}  // namespace vel
