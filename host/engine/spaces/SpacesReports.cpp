/*
 * Reports the desktops to the streaming phone and carries out its requests, or a command's, to
 * switch to one. A request sets target_, reads the desktops and takes a step, after which a chain
 * of delayed checks watches until the move has arrived, needs correcting or is given up. Reports
 * are held back while target_ is set, and finish() clears it and sends the outcome. Raising
 * generation_ ends a running chain, and alive_ guards callbacks that outlast the object.
 */
#include "host/engine/spaces/SpacesReports.hpp"

#include "host/engine/HostSession.hpp"
#include "host/engine/session/HostEvents.hpp"
#include "kit/base/NumberText.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/VelJSON.hpp"

#include <string_view>

namespace vel {

namespace {

// The periods and limits here are in seconds; correctionsPerMove is a count.
constexpr double reportPeriod = 2;
constexpr double watchInterval = 0.15;
constexpr double arrivedAfter = 0.3;
constexpr double correctAfter = 3;
constexpr double stableBeforeCorrecting = 1;
constexpr int correctionsPerMove = 2;
constexpr double giveUpAfter = 10;

// The phone's decimal text, read as its own unsigned parse reads it: a
// leading "+" is part of the number, anything else around the digits is not.
std::optional<std::uint64_t> parseID(const Bytes& payload) {
    return parseInteger<std::uint64_t>(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
}

}  // namespace

SpacesReports::SpacesReports(std::shared_ptr<Queue> queue, std::shared_ptr<Desktops> desktops, bool dryRun,
                             EngineLink& link)
        : queue_(std::move(queue)), desktops_(std::move(desktops)), dryRun_(dryRun), link_(link.keep()) {
    // The callback shares ownership of the flag, so it can still test it after the destructor has
    // set it to false, before touching anything through this.
    link_->events().on<events::DisplayServerBack>([this, alive = alive_] {
        if (*alive) reconnect();
    });
    link_->events().on<events::DisplaySwitched>([this, alive = alive_] {
        if (*alive) report();
    });
}

SpacesReports::~SpacesReports() {
    *alive_ = false;
    timer_.cancel();
}

// A move by command must be able to run with no phone streaming.
bool SpacesReports::active() const { return link_->streaming() != nullptr || byCommand_; }

void SpacesReports::watchChanges() {
    VEL_ON_QUEUE(*queue_);
    desktops_->watch([this, alive = alive_] {
        if (*alive) report();
    });
}

void SpacesReports::start() {
    VEL_ON_QUEUE(*queue_);
    timer_.cancel();
    // Forgets what the last phone was sent, or a new one would get nothing while the desktops stay
    // unchanged.
    sent_.reset();
    timer_ = queue_->every(seconds(reportPeriod), seconds(reportPeriod), [this, alive = alive_] {
        if (*alive) report();
    });
    // Has to follow the timer's creation, since report() returns early while the timer is
    // inactive.
    report();
}

void SpacesReports::stop() {
    VEL_ON_QUEUE(*queue_);
    timer_.cancel();
    timer_ = {};
    sent_.reset();
    target_.reset();
    heading_.reset();
    watching_ = false;
    // A running watch finds nothing to do at its next check.
    ++generation_;
}

void SpacesReports::report() {
    VEL_ON_QUEUE(*queue_);
    if (!link_->streaming() || !timer_.isActive()) return;
    desktops_->read([this, alive = alive_](std::optional<MacSpaces> spaces) {
        if (!*alive) return;
        // Fetched again, as the session may have ended during the read. A pending target also
        // blocks sending, so the phone isn't shown a desktop halfway through a move.
        auto* session = link_->streaming();
        if (!session || target_ || !spaces || spaces == sent_) return;
        sent_ = spaces;
        session->send(MessageType::spaces, VelJSON::encode(*spaces));
    });
}

void SpacesReports::show(const Bytes& payload) {
    VEL_ON_QUEUE(*queue_);
    const auto id = parseID(payload);
    if (!id) return;
    target_ = id;
    fixes_ = 0;
    moveToTarget();
}

void SpacesReports::read(std::function<void(std::optional<MacSpaces>)> done) {
    VEL_ON_QUEUE(*queue_);
    desktops_->read([alive = alive_, done = std::move(done)](std::optional<MacSpaces> spaces) {
        if (*alive) done(std::move(spaces));
    });
}

void SpacesReports::showByCommand(std::uint64_t id) {
    VEL_ON_QUEUE(*queue_);
    // The streaming phone's own move goes first; the widget asks again later.
    if (link_->streaming() && target_) return;
    if (!link_->streaming()) byCommand_ = true;
    target_ = id;
    fixes_ = 0;
    moveToTarget();
}

void SpacesReports::moveToTarget() {
    desktops_->read([this, alive = alive_](std::optional<MacSpaces> spaces) {
        if (*alive) step(spaces);
    });
}

void SpacesReports::step(const std::optional<MacSpaces>& spaces) {
    if (!active() || !target_) return;
    if (!spaces) {
        // Nothing to move between; a request left pending would hold back the next.
        link_->log("no space to switch to: the window manager keeps no desktops");
        return finish();
    }
    // Counts from where a move under way is heading: going from desktop A to B, a new request for
    // C counts from B, though A may still be current.
    const auto from = heading_.value_or(spaces->current);
    const auto steps = spaces->steps(*target_, from);
    if (!steps) return finish();
    if (*steps != 0) {
        if (dryRun_) {
            link_->log("would go " + std::to_string(*steps) + " spaces over (dry run)");
        } else {
            link_->log("going " + std::to_string(*steps) + " spaces over from the phone");
            // The window manager goes to the desktop in one step.
            desktops_->show(*target_);
        }
        pressedAt_ = queue_->uptime();
    }
    heading_ = target_;
    // A new request ends the watch of the one before: one chain per move.
    ++generation_;
    watching_ = true;
    watchMove(generation_, spaces->current, queue_->uptime());
}

void SpacesReports::watchMove(std::uint64_t generation, std::uint64_t last, double since) {
    queue_->after(seconds(watchInterval), [this, alive = alive_, generation, last, since] {
        // Tested here and again in check(), because a new request can arrive during the wait or
        // during the read.
        if (!*alive || generation != generation_) return;
        desktops_->read([this, alive, generation, last, since](std::optional<MacSpaces> spaces) {
            if (!*alive) return;
            check(generation, spaces ? std::optional(spaces->current) : std::nullopt, last, since);
        });
    });
}

void SpacesReports::check(std::uint64_t generation, std::optional<std::uint64_t> current, std::uint64_t last,
                          double since) {
    if (generation != generation_ || !watching_ || !active() || !heading_) return;
    const double t = queue_->uptime();
    // A change or a failed read restarts the stable time. If the change is seen at 12.0 and the
    // next check comes at 12.4, stable is 0.4, enough for arrivedAfter.
    if (!current || *current != last) since = t;
    const double stable = t - since;
    const double pressed = t - pressedAt_;
    if (!current || *current != *heading_) {
        // Pressed at 20 and last changed at 21.5, a wrong desktop is corrected at 23.1: 3.1
        // seconds since the press, 1.6 of them stable.
        if (pressed >= correctAfter && stable >= stableBeforeCorrecting) {
            if (fixes_ < correctionsPerMove && target_) {
                ++fixes_;
                link_->log("the computer stopped short of where the phone asked; going the rest of the way");
                // Without this, step() would count from the heading, which equals the target, find
                // zero steps and switch nothing.
                heading_.reset();
                watching_ = false;
                ++generation_;
                moveToTarget();
            } else {
                finish();
            }
            return;
        }
    } else if (stable >= arrivedAfter) {
        return finish();
    }
    // Reached when the desktop keeps changing or can't be read, as stable then stays too short for
    // either case above.
    if (pressed > giveUpAfter) return finish();
    watchMove(generation, current.value_or(last), since);
}

void SpacesReports::finish() {
    byCommand_ = false;
    target_.reset();
    heading_.reset();
    watching_ = false;
    ++generation_;
    // Makes the report below go out even if the desktops are as last sent, so the phone learns how
    // its request ended. target_ must be cleared before it, or report() would send nothing.
    sent_.reset();
    report();
}

}  // namespace vel
