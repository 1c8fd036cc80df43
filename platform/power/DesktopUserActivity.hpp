#pragma once

#include "kit/base/SerialQueue.hpp"
#include "platform/dbus/DbusBus.hpp"
#include "platform/power/UserActivity.hpp"
#include "platform/x11/XcbConnection.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vel {

// Declares user activity on an X desktop: resets the X screen saver, turns
// the display on through DPMS where the server has it, and calls
// org.freedesktop.ScreenSaver.SimulateUserActivity on the session bus when
// a service owns that name (1 s time-out per call). The work runs on a
// queue of its own ("velmora.activity"), never the caller's; the display is
// reached on first use and again after it broke.
//
// Lifetime: one owner; destroying it waits for the declaration under way.
class DesktopUserActivity final : public UserActivity {
public:
    // No display: $DISPLAY.
    explicit DesktopUserActivity(std::shared_ptr<DbusBus> session, std::optional<std::string> display = std::nullopt);
    ~DesktopUserActivity() override;
    DesktopUserActivity(const DesktopUserActivity&) = delete;
    DesktopUserActivity& operator=(const DesktopUserActivity&) = delete;

    void declare() override;
    // Waits until the declarations asked for so far are done. For tests.
    void waitUntilDone();

private:
    void declareOnQueue();
    void wakeDisplay();
    void tellScreenSaver();

    std::shared_ptr<DbusBus> session_;
    std::optional<std::string> display_;
    std::unique_ptr<XcbConnection> x_;  // queue only
    std::unique_ptr<SerialQueue> queue_;
};

}  // namespace vel
