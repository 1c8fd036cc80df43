/*
 * Keeps this host's record in the cloud directory current without doing directory work on the
 * engine queue. publish() gathers the facts there and skips a record that has not changed, run()
 * does the reading and writing on the cloud queue, and finished() takes the outcome back on the
 * engine queue for the log, the status and a possible retry. Queued results and retry timers hold
 * the shared State weakly, so those that come after its owner is gone are dropped.
 */
#include "host/engine/reach/CloudPublishing.hpp"

#include "kit/base/QueueAffinity.hpp"
#include "kit/base/VelText.hpp"

#include <algorithm>
#include <utility>

namespace vel {

namespace {

// How one publication ended.
struct Outcome {
    enum class Kind { removed, updated, stopped, failed, noAccount, restricted, unknown };
    Kind kind;
    std::string text;  // failed: the error's description; unknown: why
};

// Runs on the cloud queue and uses only its arguments, none of the engine queue's state.
// Availability is asked first, so a directory that is not available is neither written nor removed
// from. An exception from the removal or the write becomes a failed outcome with its text, which
// lets finished() schedule a retry.
Outcome run(CloudDirectory& cloud, const std::string& room, const CloudDirectory::Entry& entry, bool remove) {
    const auto availability = cloud.availability();
    switch (availability.kind()) {
        case CloudDirectory::Availability::Case::noAccount: return {Outcome::Kind::noAccount, {}};
        case CloudDirectory::Availability::Case::restricted: return {Outcome::Kind::restricted, {}};
        case CloudDirectory::Availability::Case::unknown: return {Outcome::Kind::unknown, availability.text()};
        case CloudDirectory::Availability::Case::available: break;
    }
    try {
        if (remove) {
            cloud.remove(room);
            return {Outcome::Kind::removed, {}};
        }
        cloud.publish(room, entry);
        return {entry.stopped() ? Outcome::Kind::stopped : Outcome::Kind::updated, {}};
    } catch (const Error& error) {
        return {Outcome::Kind::failed, error.description()};
    } catch (const std::exception& error) {
        return {Outcome::Kind::failed, error.what()};
    }
}

}  // namespace

struct CloudPublishing::State : std::enable_shared_from_this<State> {
    std::shared_ptr<Queue> queue;
    std::shared_ptr<Queue> cloudQueue;
    std::shared_ptr<CloudDirectory> cloud;
    std::string room;
    Hooks hooks;
    // Engine queue.
    std::optional<CloudDirectory::Entry> lastEntry;
    bool lastRemoved = false;
    double retryDelay = firstRetryDelay;
    TimerHandle retry;

    void publish(bool force) {
        VEL_ON_QUEUE(*queue);
        const auto facts = hooks.facts();
        const auto remove = shouldRemove(facts);
        // No decision yet, as while away access is still being checked: the existing record stays
        // as it is, even for a forced call.
        if (!remove) return;
        CloudDirectory::Entry entry{facts.hostName, facts.publicAddress, facts.relay, currentDate()};
        // The date is left out of the comparison; it is taken anew on each call, so including it
        // would make every record look changed.
        if (!force && lastEntry && lastEntry->hostName == entry.hostName &&
            lastEntry->publicAddress == entry.publicAddress && lastEntry->relay == entry.relay &&
            lastRemoved == *remove)
            return;
        // Remembered before the outcome is known, so the same facts asked for again meanwhile are
        // not queued twice. A failed or unknown outcome clears the entry again in scheduleRetry().
        lastEntry = entry;
        lastRemoved = *remove;
        // One cloud queue runs publications one at a time, in the order asked.
        cloudQueue->async([weak = weak_from_this(), cloud = cloud, room = room, entry, remove = *remove,
                           engineQueue = queue] {
            const auto outcome = run(*cloud, room, entry, remove);
            // The engine queue's state may be touched only there, so the outcome travels back
            // before it is looked at.
            engineQueue->async([weak, outcome] {
                if (auto state = weak.lock()) state->finished(outcome);
            });
        });
    }

    void finished(const Outcome& outcome) {
        VEL_ON_QUEUE(*queue);
        switch (outcome.kind) {
            case Outcome::Kind::removed:
                succeeded("cloud folder address book entry removed (nothing to share)",
                          "Cloud folder: ready (nothing to share until remote access is on)");
                return;
            case Outcome::Kind::updated:
                succeeded("cloud folder address book updated",
                          "Cloud folder: your iPhone can look up this computer from anywhere");
                return;
            case Outcome::Kind::stopped:
                succeeded("cloud folder address book: away from home stopped",
                          "Cloud folder: your iPhone sees that it can't reach this computer from outside");
                return;
            case Outcome::Kind::failed:
                scheduleRetry();
                hooks.log("cloud folder publish failed: " + outcome.text);
                hooks.status(VelText::filled("Cloud folder: couldn't save (%@)", outcome.text));
                return;
            // No retry is set for this outcome or for restricted, and lastEntry is kept: the
            // directory is tried again only when the facts change or a publication is forced.
            case Outcome::Kind::noAccount:
                hooks.status(VelText::filled("Cloud folder: not set. Set \"cloudFolder\" in %@ to a synced folder that "
                                             "your iPhone reads too, then reopen Velmora Host.",
                                             hooks.settingsFile));
                return;
            case Outcome::Kind::restricted:
                hooks.status(VelText::translate("Cloud folder: this computer can't write to the chosen folder"));
                return;
            case Outcome::Kind::unknown:
                scheduleRetry();
                hooks.status(VelText::filled("Cloud folder: %@", outcome.text));
                return;
        }
    }

    void succeeded(const std::string& line, const std::string& status) {
        // The next failure after a success starts again from the shortest wait.
        retryDelay = firstRetryDelay;
        hooks.log(line);
        hooks.status(VelText::translate(status));
    }

    // Forgetting the entry lets even an unforced publication with the same facts go ahead before
    // the timer fires. The wait doubles with each failure: a first delay of d is followed by 2d,
    // then 4d, until maxRetryDelay caps it.
    void scheduleRetry() {
        lastEntry.reset();
        const double delay = retryDelay;
        retryDelay = std::min(maxRetryDelay, delay * 2);
        // A newer retry replaces the one waiting.
        retry.cancel();
        retry = queue->after(seconds(delay), [weak = weak_from_this()] {
            if (auto state = weak.lock()) state->publish(true);
        });
    }
};

std::optional<bool> CloudPublishing::shouldRemove(const Facts& facts) {
    // An address or a relay is enough to keep the record, whatever the away status says. With
    // neither, checking gives no decision, off gives true, and routerOff, being a stop, gives
    // false so that it is written.
    if (facts.publicAddress || facts.relay) return false;
    if (facts.away == AwayStatus::checking) return std::nullopt;
    // Off and ready remove the record; a stop is written, so the phone
    // learns that away access stopped.
    return !isStopped(facts.away);
}

CloudPublishing::CloudPublishing(std::shared_ptr<Queue> queue, std::shared_ptr<Queue> cloudQueue,
                                 std::shared_ptr<CloudDirectory> cloud, std::string roomID, Hooks hooks)
    : state_(std::make_shared<State>()) {
    state_->queue = std::move(queue);
    state_->cloudQueue = std::move(cloudQueue);
    state_->cloud = std::move(cloud);
    state_->room = std::move(roomID);
    state_->hooks = std::move(hooks);
}

// Cancels a waiting retry. A publication already on the cloud queue still runs, as it holds the
// directory itself, but its outcome finds no State to report to.
CloudPublishing::~CloudPublishing() { state_->retry.cancel(); }

void CloudPublishing::publish(bool force) { state_->publish(force); }

double CloudPublishing::retryDelay() const {
    VEL_ON_QUEUE(*state_->queue);
    return state_->retryDelay;
}

}  // namespace vel
