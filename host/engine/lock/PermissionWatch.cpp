#include "host/engine/lock/PermissionWatch.hpp"

#include "host/engine/lock/AccessibilityNotifications.hpp"

#include <chrono>

namespace vel {

namespace {

constexpr auto pollInterval = std::chrono::seconds(2);

}  // namespace

std::shared_ptr<PermissionWatch> PermissionWatch::make(Services services, Hooks hooks) {
    std::shared_ptr<PermissionWatch> watch(new PermissionWatch(std::move(services), std::move(hooks)));
    watch->screenRecording_ = watch->services_.screenRecordingGranted();
    watch->accessibility_ = watch->services_.accessibilityGranted();
    watch->hooks_.publish([screen = watch->screenRecording_, accessibility = watch->accessibility_](EngineState& shown) {
        shown.screenRecordingGranted = screen;
        shown.accessibilityGranted = accessibility;
    });
    return watch;
}

PermissionWatch::PermissionWatch(Services services, Hooks hooks)
    : services_(std::move(services)), hooks_(std::move(hooks)) {}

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
        hooks_.publish([screen](EngineState& s) { s.screenRecordingGranted = screen; });
    }
    if (accessibility != accessibility_) {
        accessibility_ = accessibility;
        hooks_.publish([accessibility](EngineState& s) { s.accessibilityGranted = accessibility; });
        // The notification asking for control has nothing left to ask.
        if (accessibility && services_.accessibilityNotifications) services_.accessibilityNotifications->remove();
    }
    hooks_.changed();
}

}  // namespace vel
