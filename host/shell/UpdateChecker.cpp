#include "host/shell/UpdateChecker.hpp"

#include "kit/base/Log.hpp"

#ifndef VELMORA_UPDATE_FEED
#define VELMORA_UPDATE_FEED ""
#endif

namespace vel {

UpdateChecker::UpdateChecker(std::string feedURL, std::string runningVersion, std::shared_ptr<Queue> main,
                             std::shared_ptr<Queue> worker, std::shared_ptr<UserDefaults> defaults, Hooks hooks)
    : feed_(std::move(feedURL)),
      running_(std::move(runningVersion)),
      main_(std::move(main)),
      worker_(std::move(worker)),
      defaults_(std::move(defaults)),
      hooks_(std::move(hooks)) {}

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
        if (userInitiated && hooks_.answerUser) hooks_.answerUser(std::nullopt);
        return;
    }
    worker_->async([this, alive = alive_, main = main_, fetch = hooks_.fetch, url = feed_, userInitiated] {
        auto body = fetch ? fetch(url) : std::nullopt;
        main->async([this, alive, body = std::move(body), userInitiated] {
            if (*alive) found(body, userInitiated);
        });
    });
}

void UpdateChecker::found(const std::optional<std::string>& body, bool userInitiated) {
    const auto offer = body ? UpdateFeed::parse(*body) : std::nullopt;
    if (body && !offer) Log::engine("The update feed gave no version and https page: ignored.");
    const bool newer = offer && UpdateFeed::isNewer(offer->version, running_);
    if (userInitiated && hooks_.answerUser) hooks_.answerUser(newer ? offer : std::nullopt);
    if (!newer) return;
    offer_ = offer;
    if (hooks_.onAvailable) hooks_.onAvailable(offer->version);
    if (!UpdateFeed::shouldNotify(userInitiated, defaults_->text(notifiedKey), offer->version) || !hooks_.notify) return;
    // Remembered only once shown, so a version nobody could be told about is told later.
    hooks_.notify(offer->version, [defaults = defaults_, version = offer->version](bool shown) {
        if (shown) defaults->set(notifiedKey, version);
    });
}

}  // namespace vel
