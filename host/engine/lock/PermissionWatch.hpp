#pragma once

#include "host/engine/EngineState.hpp"
#include "kit/base/Queue.hpp"

#include <functional>
#include <memory>

namespace vel {

class AccessibilityNotifications;

// Whether the picture can be captured and input posted on this machine, as
// the probes answer: read when the engine is made, asked again whenever a
// window comes on screen or the display server changes, and every 2 s where
// a desktop lets the user grant them meanwhile. Only a change is published,
// so a phone and the user hear of it once. Lives on the main queue.
class PermissionWatch : public std::enable_shared_from_this<PermissionWatch> {
public:
    struct Services {
        std::shared_ptr<Queue> main;
        std::function<bool()> screenRecordingGranted;
        std::function<bool()> accessibilityGranted;
        // The notification asking for control, where there is one.
        std::shared_ptr<AccessibilityNotifications> accessibilityNotifications;
    };
    struct Hooks {
        // Main queue: changes what the user interface shows, at once.
        std::function<void(const std::function<void(EngineState&)>&)> publish;
        // Main queue: a grant changed and is published.
        std::function<void()> changed;
    };

    // Publishes the grants as the probes answer now.
    static std::shared_ptr<PermissionWatch> make(Services services, Hooks hooks);
    ~PermissionWatch();
    PermissionWatch(const PermissionWatch&) = delete;
    PermissionWatch& operator=(const PermissionWatch&) = delete;

    // Asks the probes every 2 s from now on.
    void startPolling();
    // Asks the probes again now.
    void refresh();

private:
    PermissionWatch(Services services, Hooks hooks);

    Services services_;
    Hooks hooks_;
    bool screenRecording_ = false;
    bool accessibility_ = false;
    TimerHandle timer_;
};

}  // namespace vel
