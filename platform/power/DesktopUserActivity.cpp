/*
 * Wakes the display and tells the desktop's screen saver that the user is active. Declaring only
 * queues the work; on the private queue the X server is dealt with first, then the session bus.
 * The X connection is kept between declarations and belongs to that queue, which is why even its
 * destruction happens there.
 */
#include "platform/power/DesktopUserActivity.hpp"

#include <xcb/dpms.h>

namespace vel {
namespace {

constexpr const char* serviceName = "org.freedesktop.ScreenSaver";

}  // namespace

std::unique_ptr<UserActivity> makeUserActivity(std::shared_ptr<DbusBus> session) {
    return std::make_unique<DesktopUserActivity>(std::move(session));
}

DesktopUserActivity::DesktopUserActivity(std::shared_ptr<DbusBus> session, std::optional<std::string> display)
    : session_(std::move(session)),
      display_(std::move(display)),
      queue_(std::make_unique<SerialQueue>("velmora.activity")) {}

DesktopUserActivity::~DesktopUserActivity() {
    // Runs behind the declarations already queued, which use this object, and closes the
    // connection on the queue that owns it.
    queue_->sync([this] { x_.reset(); });
    queue_.reset();
}

void DesktopUserActivity::declare() {
    queue_->async([this] { declareOnQueue(); });
}

void DesktopUserActivity::waitUntilDone() {
    queue_->sync([] {});
}

void DesktopUserActivity::declareOnQueue() {
    wakeDisplay();
    tellScreenSaver();
}

void DesktopUserActivity::wakeDisplay() {
    if (x_ && x_->isLost()) x_.reset();
    // Tried again next time when there is no display to reach.
    if (!x_) x_ = XcbConnection::tryOpen(display_);
    if (!x_) return;
    auto* c = x_->get();
    xcb_force_screen_saver(c, XCB_SCREEN_SAVER_RESET);
    const auto* dpms = xcb_get_extension_data(c, &xcb_dpms_id);
    if (dpms && dpms->present) {
        XcbReply<xcb_dpms_info_reply_t> info(xcb_dpms_info_reply(c, xcb_dpms_info(c), nullptr));
        // The server refuses to force a level while DPMS is disabled, so its state is checked
        // first.
        if (info && info->state) xcb_dpms_force_level(c, XCB_DPMS_DPMS_MODE_ON);
    }
    // Waits for the server, so that the display is awake when this returns.
    XcbReply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void DesktopUserActivity::tellScreenSaver() {
    // Asks for an owner first, because a call to a name without one can make the bus start a
    // service.
    const auto owned = session_->callAndWait<bool>(
        {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner"},
        {std::string(serviceName)}, DbusBus::oneBool);
    if (!owned.value || !*owned.value) return;
    session_->callAndWait<bool>({serviceName, "/org/freedesktop/ScreenSaver", serviceName, "SimulateUserActivity"}, {},
                                DbusBus::nothing);
}

}  // namespace vel
