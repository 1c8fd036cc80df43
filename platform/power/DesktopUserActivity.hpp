#pragma once

#include "kit/base/SerialQueue.hpp"
#include "platform/power/UserActivity.hpp"

#include <memory>
#include <string>

struct sd_bus;
struct xcb_connection_t;

namespace vel {

// Declares user activity on an X desktop: resets the X screen saver, turns
// the display on through DPMS where the server has it, and calls
// org.freedesktop.ScreenSaver.SimulateUserActivity on the session bus when
// a service owns that name (1 s time-out per call). The work runs on a
// queue of its own ("velmora.activity"), never the caller's; the display
// and the bus are reached on first use and again after they broke.
//
// Lifetime: one owner; destroying it waits for the declaration under way.
class DesktopUserActivity final : public UserActivity {
public:
    // Empty display: $DISPLAY; empty bus address: the user's session bus.
    explicit DesktopUserActivity(std::string display = {}, std::string busAddress = {});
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

    std::string display_;
    std::string busAddress_;
    xcb_connection_t* connection_ = nullptr;  // queue only
    sd_bus* bus_ = nullptr;                   // queue only
    std::unique_ptr<SerialQueue> queue_;
};

}  // namespace vel
