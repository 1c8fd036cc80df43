#pragma once

#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/protocol/messages/InputEnums.hpp"
#include "platform/status/StatusProbes.hpp"

#include <functional>
#include <memory>

namespace vel {

// The widgets' play/pause, next and previous: sent to the media player the
// widgets show; without one, pressed as media keys on the desktop through
// `pressOnDesktop` (which the engine runs on its own queue). Lives on the
// main queue; returns at once.
class MediaKeys {
public:
    enum Key { playPause = 0, next = 1, previous = 2 };

    MediaKeys(std::shared_ptr<Queue> main, std::shared_ptr<StatusProbes> players,
              std::function<void(MediaKey)> pressOnDesktop)
        : main_(std::move(main)), players_(std::move(players)), pressOnDesktop_(std::move(pressOnDesktop)) {}

    void press(int key) {
        VEL_ON_QUEUE(*main_);
        const MediaKey media = key == playPause ? MediaKey::playPause : key == next ? MediaKey::next : MediaKey::previous;
        players_->pressMediaKey(key, [press = pressOnDesktop_, media](bool sent) {
            if (!sent) press(media);
        });
    }

private:
    std::shared_ptr<Queue> main_;
    std::shared_ptr<StatusProbes> players_;
    std::function<void(MediaKey)> pressOnDesktop_;
};

}  // namespace vel
