/*
 * Queues each reported status as a task that shares ownership of the state, so a task can outlive
 * the reporter. The comparison, the log line and the handler call all happen in that task, on the
 * queue, which is why the state has no lock.
 */
#include "kit/base/Log.hpp"
#include "platform/discovery/Advertiser.hpp"

namespace vel {

struct AdvertiserStatusReporter::State {
    Advertiser::StatusHandler onStatus;
    bool alive = true;
    bool saidUnavailable = false;
    AdvertiserStatus last;
};

AdvertiserStatusReporter::AdvertiserStatusReporter(Queue& queue, Advertiser::StatusHandler onStatus)
    : queue_(queue), state_(std::make_shared<State>()) {
    state_->onStatus = std::move(onStatus);
}

AdvertiserStatusReporter::~AdvertiserStatusReporter() { state_->alive = false; }

void AdvertiserStatusReporter::report(AdvertiserStatus status) {
    queue_.async([state = state_, status = std::move(status)] {
        // `last` starts as a default status, so a first report of `stopped` counts as a repeat.
        if (!state->alive || status == state->last) return;
        state->last = status;
        if (status.state == AdvertiserStatus::State::unavailable && !state->saidUnavailable) {
            state->saidUnavailable = true;
            Log::engine("LAN advertising is not available: " + status.reason);
        }
        if (state->onStatus) state->onStatus(status);
    });
}

AdvertiserStatus AdvertiserStatusReporter::status() const { return state_->last; }

}  // namespace vel
