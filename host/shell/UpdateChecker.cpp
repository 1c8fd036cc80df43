/*
 * Runs each check as a round trip: `check` starts it, the worker does the blocking fetch, and
 * `found` judges the reply back on the main queue. Scheduled and requested checks share this path,
 * and `userInitiated` decides between a notification and a direct answer. A newer offer replaces
 * the stored one, an up-to-date feed clears it, and a failure leaves it as it was.
 */
#include "host/shell/UpdateChecker.hpp"

#include "kit/base/Log.hpp"

#ifndef VELMORA_UPDATE_FEED
#define VELMORA_UPDATE_FEED ""
#endif

namespace vel {

std::string UpdateCheckResult::title() const {
    switch (kind) {
        case Kind::noFeed: return "Updates are not checked in this build";
        case Kind::failed: return "Couldn't check for updates";
        case Kind::upToDate: return "Velmora Host is up to date";
        case Kind::available: return "Velmora Host " + (offer ? offer->version : std::string()) + " is available";
    }
    return {};
}

std::string UpdateCheckResult::detail() const {
    switch (kind) {
        case Kind::noFeed: return "This copy of Velmora Host was built without an update feed.";
        case Kind::failed: return reason;
        case Kind::upToDate:
        case Kind::available: return {};
    }
    return {};
}

UpdateChecker::UpdateChecker(std::string feedURL, std::string runningVersion, std::shared_ptr<Queue> main,
                             std::shared_ptr<Queue> worker, std::shared_ptr<UserDefaults> defaults, Hooks hooks)
    : feed_(std::move(feedURL)),
      running_(std::move(runningVersion)),
      main_(std::move(main)),
      worker_(std::move(worker)),
      defaults_(std::move(defaults)),
      hooks_(std::move(hooks)) {}

// Queued work and the timer hold their own share of this flag and find it false instead of
// touching a destroyed object. It is a plain bool, so it must be set and read on the main queue
// only.
UpdateChecker::~UpdateChecker() { *alive_ = false; }

std::string UpdateChecker::buildFeed() { return VELMORA_UPDATE_FEED; }

void UpdateChecker::start() {
    if (feed_.empty()) return;
    check(false);
    timer_ = main_->every(period, period, [this, alive = alive_] {
        if (*alive) check(false);
    });
}

void UpdateChecker::check(bool userInitiated) {
    if (feed_.empty()) {
        if (userInitiated && hooks_.answerUser) hooks_.answerUser({UpdateCheckResult::Kind::noFeed, {}, {}});
        return;
    }
    // The worker gets copies of what it needs and must not touch `this`, which may be gone before
    // the fetch ends. `this` is used only back on main, after `alive` has been tested there.
    worker_->async([this, alive = alive_, main = main_, fetch = hooks_.fetch, url = feed_, userInitiated] {
        std::variant<std::string, UpdateFetchError> fetched =
            fetch ? fetch(url) : UpdateFetchError("Nothing here can read the update feed.");
        main->async([this, alive, fetched = std::move(fetched), userInitiated] {
            if (*alive) found(fetched, userInitiated);
        });
    });
}

void UpdateChecker::found(const std::variant<std::string, UpdateFetchError>& fetched, bool userInitiated) {
    using Kind = UpdateCheckResult::Kind;
    const auto answer = [&](UpdateCheckResult result) {
        if (userInitiated && hooks_.answerUser) hooks_.answerUser(result);
    };
    if (const auto* error = std::get_if<UpdateFetchError>(&fetched)) {
        // What was shown stays: a failed read says nothing about it.
        Log::engine(error->description());
        return answer({Kind::failed, error->description(), {}});
    }
    const auto offer = UpdateFeed::parse(std::get<std::string>(fetched));
    if (!offer) {
        const std::string reason = "The update feed gave no version and https page.";
        Log::engine(reason);
        return answer({Kind::failed, reason, {}});
    }
    // Covers equal and older versions: with 2.1 running, an offer of 2.1.0 or 2.0 ends here.
    // `onAvailable` hears of the withdrawal only if an offer stood before.
    if (!UpdateFeed::isNewer(offer->version, running_)) {
        // The running version has what was on offer (or the offer went).
        if (offer_ && hooks_.onAvailable) hooks_.onAvailable(std::nullopt);
        offer_.reset();
        return answer({Kind::upToDate, {}, {}});
    }
    // Stored before the hooks run, so `offer()` already gives the new page if they lead to a call
    // for it.
    offer_ = offer;
    if (hooks_.onAvailable) hooks_.onAvailable(offer->version);
    answer({Kind::available, {}, offer});
    // Once 2.2 has been shown, the next day's check doesn't post it again, while 2.3 would post
    // anew. The callback holds the defaults and not `this`, so it may come after the checker is
    // gone.
    if (!UpdateFeed::shouldNotify(userInitiated, defaults_->text(notifiedKey), offer->version) || !hooks_.notify) return;
    // Remembered only once shown, so a version nobody could be told about is told later.
    hooks_.notify(offer->version, [defaults = defaults_, version = offer->version](bool shown) {
        if (shown) defaults->set(notifiedKey, version);
    });
}

}  // namespace vel
