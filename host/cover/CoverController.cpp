/*
 * Turns the decisions of CoverRules into effects: the cover on the display, the windows left out
 * of the capture, the input watch, the lock and the log. Local input, a one-second tick and the
 * watchdog ask the rules for actions on the engine queue and pass them to perform, which must run
 * there. Display work goes on to the main queue, and changes to the excluded windows go through
 * the inOrder hook. A real cover also starts a watchdog, on a queue of its own, that checks
 * whether the engine queue still answers.
 */
#include "host/cover/CoverController.hpp"

#include "kit/base/QueueAffinity.hpp"
#include "kit/base/SerialQueue.hpp"

#include <cmath>
#include <type_traits>

namespace vel {

namespace {

using Action = CoverRules::Action;

// Cuts the fraction off and does not round: 9.8 gives "9".
std::string wholeSeconds(double seconds) { return std::to_string(static_cast<long long>(std::trunc(seconds))); }

}  // namespace

std::shared_ptr<CoverController> CoverController::make(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> main,
                                                       std::shared_ptr<MediaSource> media, Options options,
                                                       Hooks hooks, Parts parts) {
    std::shared_ptr<CoverController> controller(new CoverController(std::move(queue), std::move(main), std::move(media),
                                                                     options, std::move(hooks), std::move(parts)));
    // Not in the constructor: weak_from_this gives an empty pointer until a shared_ptr owns the
    // controller.
    controller->install();
    return controller;
}

CoverController::CoverController(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> main,
                                 std::shared_ptr<MediaSource> media, Options options, Hooks hooks, Parts parts)
    : rules(options.grace),
      queue_(std::move(queue)),
      main_(std::move(main)),
      media_(std::move(media)),
      options_(options),
      hooks_(std::move(hooks)),
      parts_(std::move(parts)),
      watchdogQueue_(std::make_shared<SerialQueue>("velmora.cover.watchdog")) {}

// The timer and input callbacks hold the controller weakly, so none of them keeps it alive.
CoverController::~CoverController() {
    ticker_.cancel();
    watchdog_.cancel();
    if (parts_.localInput) parts_.localInput->stop();
}

void CoverController::install() {
    if (!parts_.localInput) return;
    std::weak_ptr<CoverController> weak = weak_from_this();
    parts_.localInput->setOnLocalInput([weak, queue = queue_, pending = inputHopPending_] {
        // A burst of input makes one hop: while one is queued, later events return here. The flag
        // is shared, so the callback may outlive the controller.
        if (pending->exchange(true)) return;
        queue->async([weak, pending] {
            // Cleared before the rules run, so input that arrives meanwhile queues a hop of its
            // own.
            pending->store(false);
            if (auto self = weak.lock()) self->localInputSeen();
        });
    });
}

void CoverController::setOnState(std::function<void(bool, std::optional<Date>)> onState) {
    VEL_ON_QUEUE(*queue_);
    onState_ = std::move(onState);
}


// Input and ticks both give the rules the queue's uptime, so their times compare on one clock.
void CoverController::localInputSeen() { perform(rules.localInput(queue_->uptime())); }

void CoverController::perform(const CoverRules::Actions& actions) {
    VEL_ON_QUEUE(*queue_);
    for (const auto& action : actions) {
        if (options_.dryRun) {
            performDryRun(action);
        } else {
            perform(action);
        }
    }
    // After the actions, since the rules may have begun or ended a wait.
    updateTicker();
}

void CoverController::perform(const CoverRules::Action& action) {
    std::visit(
        [this](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, Action::Cover>) {
                coverUp();
            } else if constexpr (std::is_same_v<T, Action::Uncover>) {
                uncover(a.because);
            } else if constexpr (std::is_same_v<T, Action::HidePointer>) {
                onMain([hide = a.hide](CoverDisplay& display) { display.setPointerHidden(hide); });
            } else if constexpr (std::is_same_v<T, Action::PhoneLeft>) {
                std::optional<WallClock::time_point> locksAt;
                // The rules give a span in seconds, the display wants a moment: 30 at 12:00:00
                // becomes 12:00:30. Without a span the display gets no time.
                if (a.locksIn) {
                    locksAt = WallClock::now() +
                              std::chrono::duration_cast<WallClock::duration>(std::chrono::duration<double>(*a.locksIn));
                }
                onMain([locksAt](CoverDisplay& display) { display.setPhoneLeft(true, locksAt); });
            } else if constexpr (std::is_same_v<T, Action::PhoneBack>) {
                onMain([](CoverDisplay& display) { display.setPhoneLeft(false, std::nullopt); });
            } else if constexpr (std::is_same_v<T, Action::NoteUsed>) {
                hooks_.log("someone used this computer's keyboard or trackpad while it was covered");
                // The screen stays covered; the state goes out again with the time of use, which
                // is kept until the next cover or uncover.
                usedAt_ = currentDate();
                if (onState_) onState_(true, usedAt_);
            } else if constexpr (std::is_same_v<T, Action::Lock>) {
                hooks_.log(a.because + ": locking this computer");
                // Queued before the lock hook is called, so the display hears of the request ahead
                // of any failure.
                onMain([](CoverDisplay& display) { display.lockRequested(); });
                std::weak_ptr<CoverController> weak = weak_from_this();
                hooks_.lockMac([weak](bool locked) {
                    auto self = weak.lock();
                    // Only a failure is passed on; it goes through the main queue, whichever
                    // thread the answer comes on.
                    if (!locked && self) self->onMain([](CoverDisplay& display) { display.lockFailed(); });
                });
            }
        },
        action.kind);
}

// Logs in place of touching the display, the input watch, the media or the watchdog, and leaves
// onState_ uncalled. Kinds without a branch here do nothing. A lock still reaches the lockMac
// hook, with an empty callback.
void CoverController::performDryRun(const CoverRules::Action& action) {
    std::visit(
        [this](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, Action::Cover>) {
                hooks_.log("screen covered");
            } else if constexpr (std::is_same_v<T, Action::Uncover>) {
                hooks_.log(a.because ? *a.because + "; screen uncovered" : std::string("screen uncovered"));
            } else if constexpr (std::is_same_v<T, Action::PhoneLeft>) {
                hooks_.log(a.locksIn ? "cover: locks in " + wholeSeconds(*a.locksIn) + " s" : "cover: locking");
            } else if constexpr (std::is_same_v<T, Action::Lock>) {
                hooks_.log(a.because + ": locking this computer");
                hooks_.lockMac({});
            }
        },
        action.kind);
}

void CoverController::coverUp() {
    hooks_.log("screen covered");
    if (parts_.localInput) {
        if (auto failure = parts_.localInput->start()) {
            // The cover still goes up; only local use can't lock the computer.
            hooks_.log("can't watch this computer's keyboard and trackpad: " + *failure);
        }
    }
    if (parts_.display) {
        std::weak_ptr<CoverController> weak = weak_from_this();
        // The step holds what it needs by shared pointer and the controller only weakly. Its done
        // travels through the main queue to excludeWindows, so the step is not over when this
        // lambda returns.
        hooks_.inOrder([weak, main = main_, display = parts_.display, media = media_, queue = queue_,
                        log = hooks_.log](Done done) {
            main->async([weak, display, media, queue, log, done] {
                // Set before cover() so that changes from then on are heard.
                display->setOnChange([weak, queue](CoverWindowIDs windows) {
                    queue->async([weak, windows] {
                        auto self = weak.lock();
                        // Checked on the engine queue, where uncover also runs: a change that
                        // arrives after the uncover is dropped, and one let through joins the
                        // chain ahead of a later uncover's empty list.
                        if (self && self->rules.covered) self->excludeInOrder(windows);
                    });
                });
                display->setOnPrompt([queue, log](bool shown) {
                    queue->async([log, shown] {
                        log(shown ? "a system prompt is on screen: the cover steps aside so it can be answered at the computer"
                                  : "the system prompt is gone: covered again");
                    });
                });
                media->excludeWindows(display->cover(), done);
            });
        });
    }
    // Each cover starts with no use noted, whatever happened under the one before.
    usedAt_.reset();
    if (onState_) onState_(true, std::nullopt);
    startWatchdog();
}

void CoverController::uncover(const std::optional<std::string>& because) {
    if (because) hooks_.log(*because);
    hooks_.log("screen uncovered");
    if (parts_.localInput) parts_.localInput->stop();
    stopWatchdog();
    // In the same chain as the cover, so a cover still on its way cannot go
    // up after its uncover and stay.
    if (parts_.display) {
        hooks_.inOrder([main = main_, display = parts_.display, media = media_](Done done) {
            main->async([display, media, done] {
                display->uncover();
                media->excludeWindows({}, done);
            });
        });
    }
    usedAt_.reset();
    if (onState_) onState_(false, std::nullopt);
}

// Holds the display itself, so the work runs even if the controller is gone by then. Without a
// display it does nothing.
void CoverController::onMain(std::function<void(CoverDisplay&)> work) {
    if (!parts_.display) return;
    main_->async([display = parts_.display, work = std::move(work)] { work(*display); });
}

void CoverController::excludeInOrder(CoverWindowIDs windows) {
    hooks_.inOrder([media = media_, windows = std::move(windows)](Done done) { media->excludeWindows(windows, done); });
}

// Runs the ticker only while the rules wait for something. Each tick goes through perform and so
// comes back here, which lets the ticker cancel itself once the wait is over.
void CoverController::updateTicker() {
    if (rules.waiting()) {
        // Starting anew on every perform would push the next tick off by another second.
        if (tickerRunning_) return;
        tickerRunning_ = true;
        std::weak_ptr<CoverController> weak = weak_from_this();
        ticker_ = queue_->every(seconds(1), seconds(1), [weak] {
            if (auto self = weak.lock()) self->perform(self->rules.tick(self->queue_->uptime()));
        });
    } else if (tickerRunning_) {
        tickerRunning_ = false;
        ticker_.cancel();
    }
}

void CoverController::startWatchdog() {
    if (watchdogRunning_) return;
    watchdogRunning_ = true;
    {
        std::lock_guard lock(heartbeat_->lock);
        // A fresh beat, or the time since the last cover's final beat would count as a stall.
        heartbeat_->last = SteadyClock::now();
        heartbeat_->raised = false;
    }
    std::weak_ptr<CoverController> weak = weak_from_this();
    watchdog_ = watchdogQueue_->every(seconds(1), seconds(1), [weak] {
        if (auto self = weak.lock()) self->watchdogTick();
    });
}

void CoverController::stopWatchdog() {
    watchdogRunning_ = false;
    watchdog_.cancel();
}

// On the watchdog queue.
void CoverController::watchdogTick() {
    // The beat is stored only when the engine queue gets to run it. If that queue hangs, last
    // stays put and its age grows with each tick. The block holds just the heartbeat, not the
    // controller.
    queue_->async([heartbeat = heartbeat_] {
        std::lock_guard lock(heartbeat->lock);
        heartbeat->last = SteadyClock::now();
    });
    {
        std::lock_guard lock(heartbeat_->lock);
        // Raised once per cover. With a limit of 10, a beat 10 s old still passes and one 10.5 s
        // old raises the alarm.
        if (heartbeat_->raised || toSeconds(SteadyClock::now() - heartbeat_->last) <= options_.stallLimit) return;
        heartbeat_->raised = true;
    }
    hooks_.log("Velmora Host stopped responding for " + wholeSeconds(options_.stallLimit) +
               " s while covered: locking this computer and uncovering it");
    // Called right here on the watchdog queue, since work sent to the engine queue would wait
    // behind whatever blocks it. The uncover follows a second later, which gives the lock a head
    // start.
    if (parts_.emergencyLock) parts_.emergencyLock();
    if (parts_.display) {
        // Straight to the main queue: the engine queue is the one that hangs.
        main_->after(seconds(1), [display = parts_.display] {
            display->uncover();
            display->setPointerHidden(false);
        });
    }
    std::weak_ptr<CoverController> weak = weak_from_this();
    // Runs once the engine queue moves again, so the rules then learn of the stall and their
    // actions bring the rest of the state into line.
    queue_->async([weak] {
        if (auto self = weak.lock()) self->perform(self->rules.stalled());
    });
}

}  // namespace vel
