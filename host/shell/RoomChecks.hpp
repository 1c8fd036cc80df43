#pragma once

#include "kit/base/Geometry.hpp"
#include "kit/base/Queue.hpp"
#include "kit/mac/MenuBarRoom.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel {

// Looks whether the status icon can be seen: after launch, after the screens
// change and when the icon is switched on. A hidden icon is logged, explained
// once per run in a notice, and looked at again every 5 s (150 times at
// most) until it has room. Main queue; lives as long as the application.
class RoomChecks {
public:
    static constexpr int attempts = 150;

    struct Hooks {
        std::function<std::optional<MenuBarRoom::Hidden>()> hidden;
        std::function<std::optional<Rect>()> iconFrame;  // for the log
        std::function<bool()> showInMenuBar;
        std::function<bool()> popoverShown;
        std::function<bool()> muted;
        std::function<void(bool behindNotch)> showNotice;
        std::function<void()> closeNotice;
        std::function<void()> reinstallIcon;
        std::function<void(const std::string&)> log;
    };

    RoomChecks(std::shared_ptr<Queue> main, Hooks hooks);
    ~RoomChecks();

    // The checks 2.5 s and 8 s after launch.
    void start();
    // A change of the screens: looked at 3 s later, never with a notice.
    void screensChanged();
    void check(bool respectMute, bool quiet);

    // "{{x, y}, {w, h}}", or "-" without a frame.
    static std::string frameText(const std::optional<Rect>& frame);

    // The timers still due; those that ran are let go.
    std::size_t heldTimers() const { return timers_.size(); }

private:
    void hold(TimerHandle timer);
    void poll(int attempt);
    void recheck(int attempt);
    void finish(int attempt);

    std::shared_ptr<Queue> main_;
    Hooks hooks_;
    bool noticeShown_ = false;
    bool polling_ = false;
    std::vector<TimerHandle> timers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vel
