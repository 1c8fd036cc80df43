#include "host/engine/lock/PermissionWatch.hpp"

#include "host/engine/lock/AccessibilityNotifications.hpp"
#include "host/engine/session/HostEvents.hpp"

#include <chrono>

namespace vel {

namespace {

constexpr auto pollInterval = std::chrono::seconds(2);

}  // namespace

std::shared_ptr<PermissionWatch> PermissionWatch::make(Services services, Options options,
                                                       Published<EngineState>& shown, EngineLink& link) {
    std::shared_ptr<PermissionWatch> watch(new PermissionWatch(std::move(services), options, shown, link));
    watch->screenRecording_ = watch->services_.screenRecordingGranted();
    watch->accessibility_ = watch->services_.accessibilityGranted();
    watch->shown_.update([screen = watch->screenRecording_, accessibility = watch->accessibility_](EngineState& s) {
        s.screenRecordingGranted = screen;
        s.accessibilityGranted = accessibility;
    });
    std::weak_ptr<PermissionWatch> weak = watch;
    auto& events = link.events();
    // Each X-facing part ends or renews its own watch; what the user and a
    // streaming phone are told follows the permissions as they are now.
    const auto refreshLater = [weak] {
        if (auto held = weak.lock()) held->refreshLater();
    };
    events.on<events::DisplayServerLost>(refreshLater);
    events.on<events::DisplayServerBack>(refreshLater);
    events.on<events::PhoneStarting>([weak](const events::PhoneStarting& starting) {
        if (auto held = weak.lock()) held->phoneStarting(starting.request.deviceName);
    });
    return watch;
}

PermissionWatch::PermissionWatch(Services services, Options options, Published<EngineState>& shown, EngineLink& link)
    : services_(std::move(services)), options_(options), shown_(shown), link_(link.keep()) {}

PermissionWatch::~PermissionWatch() { timer_.cancel(); }

void PermissionWatch::startPolling() {
    std::weak_ptr<PermissionWatch> weak = weak_from_this();
    timer_ = services_.main->every(pollInterval, pollInterval, [weak] {
        if (auto watch = weak.lock()) watch->refresh();
    });
}

void PermissionWatch::refresh() {
    const bool screen = services_.screenRecordingGranted();
    const bool accessibility = services_.accessibilityGranted();
    if (screen == screenRecording_ && accessibility == accessibility_) return;
    if (screen != screenRecording_) {
        screenRecording_ = screen;
        shown_.update([screen](EngineState& s) { s.screenRecordingGranted = screen; });
    }
    if (accessibility != accessibility_) {
        accessibility_ = accessibility;
        shown_.update([accessibility](EngineState& s) { s.accessibilityGranted = accessibility; });
        // The notification asking for control has nothing left to ask.
        if (accessibility && services_.accessibilityNotifications) services_.accessibilityNotifications->remove();
    }
    // The phone shows what the host can do; it learns at once.
    services_.queue->async([weak = weak_from_this()] {
        if (auto watch = weak.lock()) watch->link_->events().announce(events::HostInfoChanged{});
    });
}

void PermissionWatch::refreshLater() {
    services_.main->async([weak = weak_from_this()] {
        if (auto watch = weak.lock()) watch->refresh();
    });
}

void PermissionWatch::phoneStarting(const std::string& phoneName) {
    // Asked of the back ends now, never remembered: a display that came (or
    // went) since the last look shows in what the user sees.
    refreshLater();
    if (options_.headless || options_.dryRunInput || services_.accessibilityGranted() ||
        !services_.accessibilityNotifications) {
        return;
    }
    services_.main->async([weak = weak_from_this(), phoneName] {
        if (auto watch = weak.lock()) watch->services_.accessibilityNotifications->post(phoneName);
    });
}

}  // namespace vel
