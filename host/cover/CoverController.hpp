#pragma once

#include "host/cover/CoverDisplay.hpp"
#include "host/media/MediaSource.hpp"
#include "kit/base/DateText.hpp"
#include "kit/base/Queue.hpp"
#include "kit/cover/CoverRules.hpp"
#include "platform/cover/LocalInputWatch.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vel {

// Carries out what the cover rules decide: the cover windows and the hidden
// pointer, the watch on the computer's own keyboard and mouse, the window
// exclusions of the phone's picture, the lock, and a ticker while the cover
// waits for a phone that went away. A watchdog on a queue of its own locks
// the computer and takes the cover down when the engine queue stops
// answering, so a hung host never leaves the screen covered and unlocked.
//
// Lives on the engine queue: `rules`, `perform` and every hook except
// `emergencyLock` are used there. The display is only touched on the main
// queue. Made once by the engine and kept for its life.
class CoverController : public std::enable_shared_from_this<CoverController> {
public:
    using Done = std::function<void()>;
    using Operation = std::function<void(Done done)>;

    // What only a desktop has; all absent for a host without windows, whose
    // cover then exists in its rules and log only.
    struct Parts {
        std::shared_ptr<CoverDisplay> display;
        std::unique_ptr<LocalInputWatch> localInput;
        // Locks the computer without the engine queue or its injector; runs
        // on the watchdog's queue.
        std::function<void()> emergencyLock;
    };

    struct Hooks {
        // Runs each operation after every one handed over before has ended.
        std::function<void(Operation)> inOrder;
        // The engine's lock; `done` runs on the engine queue once the lock
        // was reported (true) or clearly was not (false).
        std::function<void(std::function<void(bool locked)> done)> lockMac;
        // Any thread: the watchdog reports a stall from its own queue.
        std::function<void(const std::string&)> log;
    };

    struct Options {
        bool dryRun = false;
        double grace = 60;
        double stallLimit = 15;
    };

    static std::shared_ptr<CoverController> make(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> main,
                                                 std::shared_ptr<MediaSource> media, Options options, Hooks hooks,
                                                 Parts parts);
    ~CoverController();
    CoverController(const CoverController&) = delete;
    CoverController& operator=(const CoverController&) = delete;

    // Told when the cover went up (true, none), came down (false, none), or
    // local use was noted while covered (true, when). Set after make.
    void setOnState(std::function<void(bool covered, std::optional<Date> usedAt)> onState);

    // Carries the actions out in order, then runs the ticker exactly while
    // the rules wait for a phone.
    void perform(const CoverRules::Actions& actions);

    CoverRules rules;

private:
    struct Heartbeat {
        std::mutex lock;
        TimePoint last{};
        bool raised = false;
    };

    CoverController(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> main, std::shared_ptr<MediaSource> media,
                    Options options, Hooks hooks, Parts parts);
    void install();
    void perform(const CoverRules::Action& action);
    void performDryRun(const CoverRules::Action& action);
    void coverUp();
    void uncover(const std::optional<std::string>& because);
    void onMain(std::function<void(CoverDisplay&)> work);
    void excludeInOrder(CoverWindowIDs windows);
    void updateTicker();
    void startWatchdog();
    void stopWatchdog();
    void watchdogTick();
    void localInputSeen();

    std::shared_ptr<Queue> queue_;
    std::shared_ptr<Queue> main_;
    std::shared_ptr<MediaSource> media_;
    Options options_;
    Hooks hooks_;
    Parts parts_;
    std::function<void(bool, std::optional<Date>)> onState_;
    TimerHandle ticker_;
    bool tickerRunning_ = false;
    std::optional<Date> usedAt_;
    std::shared_ptr<Queue> watchdogQueue_;
    TimerHandle watchdog_;
    bool watchdogRunning_ = false;
    std::shared_ptr<Heartbeat> heartbeat_ = std::make_shared<Heartbeat>();
    // One hop to the engine queue pending at most, however fast someone types.
    std::shared_ptr<std::atomic<bool>> inputHopPending_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace vel
