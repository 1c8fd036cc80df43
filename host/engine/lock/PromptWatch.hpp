#pragma once

#include "host/engine/lock/MacNotices.hpp"
#include "kit/base/Queue.hpp"

#include <functional>
#include <memory>

namespace vel {

// Watches, once a second while a phone streams, for a prompt on this
// computer's screen that only its own keyboard can answer, and tells each
// change to the notices for the phone. Lives on the main queue.
class PromptWatch {
public:
    // `promptOnScreen` looks (main queue); `notices` hear each new finding
    // for as long as they exist.
    PromptWatch(std::shared_ptr<Queue> main, std::function<bool()> promptOnScreen, std::weak_ptr<MacNotices> notices);
    ~PromptWatch();

    void set(bool on);

private:
    void tick();
    void report(bool up);

    std::shared_ptr<Queue> main_;
    std::function<bool()> promptOnScreen_;
    std::weak_ptr<MacNotices> notices_;
    TimerHandle timer_;
    bool promptUp_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vel
