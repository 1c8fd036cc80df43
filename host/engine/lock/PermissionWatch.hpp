#pragma once

#include "host/engine/EngineState.hpp"
#include "host/engine/session/EngineLink.hpp"
#include "kit/base/Published.hpp"
#include "kit/base/Queue.hpp"

#include <functional>
#include <memory>

namespace vel {

class AccessibilityNotifications;

// Whether the picture can be captured and input posted on this machine, as
// the probes answer: read when the engine is made, asked again whenever a
// window comes on screen, the display server goes or comes back, or a
// phone starts, and every 2 s where a desktop lets the user grant them
// meanwhile. Only a change is published (at once, on the main queue) and
// announced as HostInfoChanged on the engine queue, so a phone and the user
// hear of it once. A phone that starts without the grant to post input gets
// the user's notification asking for it. Lives on the main queue; its
// handlers run on the engine queue and hand the work over.
class PermissionWatch : public std::enable_shared_from_this<PermissionWatch> {
public:
    struct Services {
        std::shared_ptr<Queue> queue;  // the engine's
        std::shared_ptr<Queue> main;
        std::function<bool()> screenRecordingGranted;
        std::function<bool()> accessibilityGranted;
        // The notification asking for control, where there is one.
        std::shared_ptr<AccessibilityNotifications> accessibilityNotifications;
    };
    struct Options {
        // No notification asks for control: nobody sits at a headless host,
        // and a dry run posts nothing.
        bool headless = false;
        bool dryRunInput = false;
    };

    // Publishes the grants as the probes answer now on `shown`, which
    // outlives the watch, and follows the display server and the phones
    // through `link`.
    static std::shared_ptr<PermissionWatch> make(Services services, Options options, Published<EngineState>& shown,
                                                 EngineLink& link);
    ~PermissionWatch();
    PermissionWatch(const PermissionWatch&) = delete;
    PermissionWatch& operator=(const PermissionWatch&) = delete;

    // Asks the probes every 2 s from now on.
    void startPolling();
    // Asks the probes again now.
    void refresh();

private:
    PermissionWatch(Services services, Options options, Published<EngineState>& shown, EngineLink& link);
    // Engine queue: refresh on the main queue.
    void refreshLater();
    void phoneStarting(const std::string& phoneName);

    Services services_;
    Options options_;
    Published<EngineState>& shown_;
    std::shared_ptr<EngineLink> link_;
    bool screenRecording_ = false;
    bool accessibility_ = false;
    TimerHandle timer_;
};

}  // namespace vel
