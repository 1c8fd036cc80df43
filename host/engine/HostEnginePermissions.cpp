#include "host/engine/HostEngine.hpp"
#include "host/engine/lock/AccessibilityNotifications.hpp"

#include <chrono>

namespace vel {

namespace {

constexpr auto permissionPollInterval = std::chrono::seconds(2);

}  // namespace

void HostEngine::startPermissionPoll() {
    std::weak_ptr<HostEngine> weak = weak_from_this();
    permissionTimer_ = main_->every(permissionPollInterval, permissionPollInterval, [weak] {
        if (auto engine = weak.lock()) engine->refreshPermissions();
    });
}

void HostEngine::refreshPermissions() {
    const bool screen = services_.screenRecordingGranted();
    const bool accessibility = services_.accessibilityGranted();
    const auto shown = state.get();
    if (screen == shown.screenRecordingGranted && accessibility == shown.accessibilityGranted) return;
    if (screen != shown.screenRecordingGranted) publish([screen](EngineState& s) { s.screenRecordingGranted = screen; });
    if (accessibility != shown.accessibilityGranted) {
        publish([accessibility](EngineState& s) { s.accessibilityGranted = accessibility; });
        // The notification asking for control has nothing left to ask.
        if (accessibility && services_.accessibilityNotifications) services_.accessibilityNotifications->remove();
    }
    // The phone shows what the host can do; it learns at once.
    enqueue([](HostEngine& e) { e.tellHostInfo(); });
}

}  // namespace vel
