/*
 * Turns the X server's notices about the root's children into calls of `changed_`. The constructor
 * opens the connection, asks for the events and hooks the socket to Qt's event loop; read() then
 * drains whatever has arrived. If opening or subscribing fails, `x_` stays empty and no notifier
 * is made, so read() never runs.
 */
#include "host/cover/windows/RootRestacking.hpp"

#include "platform/x11/XcbReply.hpp"

namespace vel {

RootRestacking::RootRestacking(const std::optional<std::string>& display,
                               std::function<void(std::uint32_t)> changed)
    : changed_(std::move(changed)) {
    try {
        x_ = XcbConnection::open(display);
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        if (x_->check(xcb_change_window_attributes_checked(x_->get(), x_->root(), XCB_CW_EVENT_MASK, &mask))) {
            x_.reset();
            return;
        }
    } catch (const X11Error&) {
        x_.reset();
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(x_->fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { read(); });
    // The round trip of the checked request may already have pulled events into xcb's own queue,
    // where the socket notifier cannot see them, so they are drained once here.
    read();
}

RootRestacking::~RootRestacking() = default;

void RootRestacking::read() {
    // Drains until the queue is empty, because the notifier watches the socket and not the events
    // xcb has already buffered.
    while (XcbEvent event{xcb_poll_for_event(x_->get())}) {
        // The mask drops the top bit, which marks events sent by another client.
        switch (event->response_type & 0x7f) {
            case XCB_MAP_NOTIFY: changed_(reinterpret_cast<const xcb_map_notify_event_t*>(event.get())->window); break;
            case XCB_CONFIGURE_NOTIFY:
                changed_(reinterpret_cast<const xcb_configure_notify_event_t*>(event.get())->window);
                break;
            case XCB_CIRCULATE_NOTIFY:
                changed_(reinterpret_cast<const xcb_circulate_notify_event_t*>(event.get())->window);
                break;
            default: break;
        }
    }
    // A dead socket stays readable, so a notifier left on would wake the event loop again and
    // again.
    if (x_->isLost()) notifier_->setEnabled(false);
}

}  // namespace vel
