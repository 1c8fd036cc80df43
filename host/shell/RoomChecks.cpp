/*
 * Watches for a hidden status icon with delayed looks on the main queue. check is the way in: it
 * logs, may show the notice and starts one polling chain, in which poll waits 4 s, recheck
 * reinstalls a hidden icon, and finish looks 1 s later and either ends the chain or polls again.
 * polling_ keeps a second chain from starting, and hold keeps the timers so that the destructor
 * can cancel them.
 */
#include "host/shell/RoomChecks.hpp"

#include <cmath>

namespace vel {

namespace {

using namespace std::chrono_literals;

std::string number(double value) {
    if (value == std::floor(value)) return std::to_string(static_cast<long long>(value));
    // 24.5 becomes "24.500000" here and leaves as "24.5"; whole values took the branch above, so
    // 24 stays "24".
    auto text = std::to_string(value);
    while (!text.empty() && text.back() == '0') text.pop_back();
    return text;
}

}  // namespace

RoomChecks::RoomChecks(std::shared_ptr<Queue> main, Hooks hooks) : main_(std::move(main)), hooks_(std::move(hooks)) {}

// The callbacks hold their own share of alive_, so one that still runs after this reads false and
// leaves the object alone.
RoomChecks::~RoomChecks() {
    *alive_ = false;
    for (auto& timer : timers_) timer.cancel();
}

void RoomChecks::hold(TimerHandle timer) {
    // Run timers are let go, so a long run's checks keep only what is still due.
    std::erase_if(timers_, [](const TimerHandle& held) { return !held.isActive(); });
    timers_.push_back(std::move(timer));
}

std::string RoomChecks::frameText(const std::optional<Rect>& frame) {
    if (!frame) return "-";
    return "{{" + number(frame->x) + ", " + number(frame->y) + "}, {" + number(frame->width) + ", " +
           number(frame->height) + "}}";
}

void RoomChecks::start() {
    for (const auto delay : {Duration(2500ms), Duration(8s)}) {
        hold(main_->after(delay, [this, alive = alive_] {
            if (*alive) check(true, false);
        }));
    }
}

void RoomChecks::screensChanged() {
    hold(main_->after(3s, [this, alive = alive_] {
        if (*alive) check(false, true);
    }));
}

void RoomChecks::check(bool respectMute, bool quiet) {
    const auto hidden = hooks_.showInMenuBar() ? hooks_.hidden() : std::nullopt;
    if (!hidden) return hooks_.closeNotice();
    const bool behindNotch = *hidden == MenuBarRoom::Hidden::behindNotch;
    hooks_.log(std::string("menu bar icon hidden (") + (behindNotch ? "behind the notch" : "off screen") +
               "), frame " + frameText(hooks_.iconFrame()));
    // A quiet or muted check leaves noticeShown_ false, so a later check may still show the
    // notice.
    if (!quiet && !noticeShown_ && !(respectMute && hooks_.muted())) {
        noticeShown_ = true;
        hooks_.showNotice(behindNotch);
    }
    if (!polling_) {
        polling_ = true;
        poll(0);
    }
}

void RoomChecks::poll(int attempt) {
    hold(main_->after(4s, [this, alive = alive_, attempt] {
        if (*alive) recheck(attempt);
    }));
}

void RoomChecks::recheck(int attempt) {
    // Attempts run from 0 to 149. Stopping here clears polling_, so the next check that finds the
    // icon hidden starts again from 0.
    if (attempt >= attempts || hooks_.popoverShown() || !hooks_.showInMenuBar()) {
        polling_ = false;
        return;
    }
    if (hooks_.hidden()) hooks_.reinstallIcon();
    hold(main_->after(1s, [this, alive = alive_, attempt] {
        if (*alive) finish(attempt);
    }));
}

void RoomChecks::finish(int attempt) {
    // Looked at a second after the reinstall, not at once; still hidden counts as one attempt
    // used.
    if (hooks_.hidden()) return poll(attempt + 1);
    hooks_.log("menu bar icon has room again");
    hooks_.closeNotice();
    polling_ = false;
}

}  // namespace vel
