#pragma once

#include "kit/base/Queue.hpp"

#include <functional>
#include <memory>

namespace vel {

// Watches, once a second while a phone streams, for a prompt on this
// computer's screen that only its own keyboard can answer, and reports each
// change. Lives on the main queue.
class PromptWatch {
public:
    // `promptOnScreen` looks (main queue); `changed` gets each new finding
    // on the main queue and hands it on.
    PromptWatch(std::shared_ptr<Queue> main, std::function<bool()> promptOnScreen,
                std::function<void(bool up)> changed);
    ~PromptWatch();

    void set(bool on);

private:
    void tick();
    void report(bool up);

    std::shared_ptr<Queue> main_;
    std::function<bool()> promptOnScreen_;
    std::function<void(bool)> changed_;
    TimerHandle timer_;
    bool promptUp_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vel
