#pragma once

#include "kit/base/Queue.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/protocol/messages/InputEnums.hpp"
#include "platform/input/InputInjecting.hpp"
#include "platform/status/StatusProbes.hpp"

#include <memory>

namespace vel {

// The widgets' play/pause, next and previous: sent to the media player the
// widgets show; without one, pressed as media keys on the desktop through
// the injector, on the engine queue where it lives. Lives on the main queue;
// returns at once.
class MediaKeys : public std::enable_shared_from_this<MediaKeys> {
public:
    enum Key { playPause = 0, next = 1, previous = 2 };

    MediaKeys(std::shared_ptr<Queue> main, std::shared_ptr<Queue> queue, std::shared_ptr<StatusProbes> players,
              std::shared_ptr<InputInjecting> injector);

    void press(int key);

private:
    // Engine queue.
    void pressOnDesktop(MediaKey key);

    std::shared_ptr<Queue> main_;
    std::shared_ptr<Queue> queue_;
    std::shared_ptr<StatusProbes> players_;
    std::shared_ptr<InputInjecting> injector_;
};

}  // namespace vel
