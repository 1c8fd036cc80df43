/*
 * Polls a probe on the main queue and passes on only the changes. set() starts or stops the timer,
 * tick() compares each answer with the last one, and report() logs a change and hands it to the
 * notices if they still exist.
 */
#include "host/engine/lock/PromptWatch.hpp"

#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"

namespace vel {

PromptWatch::PromptWatch(std::shared_ptr<Queue> main, std::function<bool()> promptOnScreen,
                         std::weak_ptr<MacNotices> notices)
        : main_(std::move(main)), promptOnScreen_(std::move(promptOnScreen)), notices_(std::move(notices)) {}

PromptWatch::~PromptWatch() {
    *alive_ = false;
    timer_.cancel();
}

void PromptWatch::set(bool on) {
    VEL_ON_QUEUE(*main_);
    timer_.cancel();
    timer_ = {};
    // Forgetting the last answer makes a prompt that is still up count as new after the next
    // set(true); stopping itself reports nothing.
    promptUp_ = false;
    if (!on) return;
    timer_ = main_->every(Duration::zero(), seconds(1), [this, alive = alive_] {
        if (*alive) tick();
    });
}

void PromptWatch::tick() {
    const bool up = promptOnScreen_();
    if (up == promptUp_) return;
    promptUp_ = up;
    report(up);
}

void PromptWatch::report(bool up) {
    Log::engine(up ? "the desktop is asking something on screen: telling the iPhone it's answered at the computer"
                   : "the desktop's question is answered");
    if (auto notices = notices_.lock()) notices->promptFound(up);
}

}  // namespace vel
