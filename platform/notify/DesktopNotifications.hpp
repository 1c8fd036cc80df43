#pragma once

#include "kit/base/Queue.hpp"
#include "platform/dbus/DbusBus.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vel {

// One notification of ours: the identifier names it for replacing, removing
// and routing its click; the body is plain text.
struct DesktopNotification {
    std::string identifier;
    std::string title;
    std::string body;
};

// The desktop's notification server (org.freedesktop.Notifications on the
// session bus). Posting the same identifier again replaces the one shown;
// a click on one (its "default" action) reaches `onClick` with its
// identifier on `replyTo`. Without a server nothing is shown and `done`
// hears false: there is nobody to ask for permission, so a server that
// answers counts as allowed.
//
// Any thread may call; the server's state lives on the bus thread. The bus
// must outlive nothing but this object.
class DesktopNotifications {
public:
    DesktopNotifications(std::shared_ptr<DbusBus> bus, std::shared_ptr<Queue> replyTo,
                         std::function<void(const std::string& identifier)> onClick);
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // `done` runs on `replyTo` with whether a server took it.
    void post(DesktopNotification notification, std::function<void(bool shown)> done = {});
    // Closes the shown one with that identifier; nothing when none is shown.
    void remove(const std::string& identifier);

    // Servers that read markup in bodies would otherwise take a phone's
    // name such as "<b>x</b>" as formatting (or drop a lone "&").
    static std::string markupEscaped(std::string_view text);

    struct State;

private:
    std::shared_ptr<DbusBus> bus_;
    std::shared_ptr<State> state_;
    DbusBus::Subscription actions_;
    DbusBus::Subscription closed_;
};

}  // namespace vel
