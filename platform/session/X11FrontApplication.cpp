#include "kit/base/QueueAffinity.hpp"
#include "kit/base/SerialQueue.hpp"
#include "platform/session/FrontApplication.hpp"
#include "platform/x11/WindowProperties.hpp"
#include "platform/x11/XcbConnection.hpp"
#include "platform/x11/XcbEventWatch.hpp"
#include "platform/x11/XcbReply.hpp"

#include <cstring>

namespace vel {

namespace {

// The X side, on its own thread: the connection, the atoms and the watch
// of the root's properties.
struct XSide {
    std::unique_ptr<XcbConnection> x;
    std::unique_ptr<XcbEventWatch> watch;
    xcb_atom_t active = XCB_ATOM_NONE;
    xcb_atom_t applicationID = XCB_ATOM_NONE;
    xcb_atom_t utf8 = XCB_ATOM_NONE;
    DesktopEntryLookup lookup;
    std::optional<FrontAppInfo> last;
    std::function<void(FrontAppInfo)> changed;  // posts to the owner's queue

    xcb_atom_t atom(const char* name) {
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            x->get(), xcb_intern_atom(x->get(), 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    std::optional<std::string> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
        XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(x->get(), xcb_get_property(x->get(), 0, window, name, type, 0, 1024), nullptr));
        if (!reply || reply->format != 8) return std::nullopt;
        const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
        return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }

    std::optional<FrontAppInfo> look() {
        if (!x || x->isLost()) return std::nullopt;
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            x->get(), xcb_get_property(x->get(), 0, x->root(), active, XCB_ATOM_WINDOW, 0, 1), nullptr));
        if (!reply || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
        const xcb_window_t window = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
        if (window == XCB_WINDOW_NONE) return std::nullopt;
        const auto id = property(window, applicationID, utf8);
        std::optional<std::string> instance, wmClass;
        if (auto bytes = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
            auto names = wmClassNames(*bytes);
            instance = std::move(names.instance);
            wmClass = std::move(names.className);
        }
        return frontAppOf(id, instance, wmClass, lookup);
    }

    void report() {
        auto now = look();
        if (!now || now == last) return;
        last = now;
        if (changed) changed(*now);
    }

    void drain() {
        // Reading the window's properties can pull later events into XCB's
        // own queue, where no readable descriptor announces them: go round
        // until a pass finds nothing of ours.
        for (;;) {
            bool ours = false;
            while (XcbEvent event{xcb_poll_for_event(x->get())}) {
                if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
                if (reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->atom == active) ours = true;
            }
            if (!ours) return;
            report();
        }
    }
};

class X11FrontApplication final : public FrontApplication {
public:
    X11FrontApplication(std::shared_ptr<Queue> queue, std::unique_ptr<SerialQueue> thread, std::shared_ptr<XSide> side)
        : queue_(std::move(queue)), thread_(std::move(thread)), side_(std::move(side)) {}
    ~X11FrontApplication() override {
        *alive_ = false;
        thread_->sync([side = std::move(side_)]() mutable { side.reset(); });
    }

    std::optional<FrontAppInfo> current() const override {
        VEL_ON_QUEUE(*queue_);
        return *current_;
    }

    void watch(std::function<void(const FrontAppInfo&)> changed) override {
        VEL_ON_QUEUE(*queue_);
        auto handler = [queue = queue_, changed = std::move(changed), alive = alive_, current = current_](FrontAppInfo app) {
            queue->async([changed, alive, current, app] {
                if (!*alive) return;
                *current = app;
                changed(app);
            });
        };
        thread_->async([side = side_, thread = thread_.get(), handler = std::move(handler)]() mutable {
            side->changed = std::move(handler);
            if (!side->x) return;
            try {
                const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(side->x->get(), side->x->root(), XCB_CW_EVENT_MASK, &mask);
                side->x->flush();
                side->watch = std::make_unique<XcbEventWatch>(*thread, *side->x, [raw = side.get()] { raw->drain(); });
                side->report();
            } catch (const std::exception&) {
                // A server gone already: no front application from now on.
            }
        });
    }

private:
    std::shared_ptr<Queue> queue_;
    std::unique_ptr<SerialQueue> thread_;
    std::shared_ptr<XSide> side_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<std::optional<FrontAppInfo>> current_ = std::make_shared<std::optional<FrontAppInfo>>();
};

}  // namespace

std::unique_ptr<FrontApplication> makeX11FrontApplication(std::shared_ptr<Queue> queue, DesktopEntryLookup lookup,
                                                          const std::optional<std::string>& display) {
    auto thread = std::make_unique<SerialQueue>("velmora.frontapp");
    auto side = std::make_shared<XSide>();
    side->lookup = std::move(lookup);
    thread->sync([&] {
        try {
            side->x = XcbConnection::open(display);
            if (!side->x) return;
            side->active = side->atom("_NET_ACTIVE_WINDOW");
            side->applicationID = side->atom("_GTK_APPLICATION_ID");
            side->utf8 = side->atom("UTF8_STRING");
        } catch (const std::exception&) {
            side->x.reset();
        }
    });
    return std::make_unique<X11FrontApplication>(std::move(queue), std::move(thread), std::move(side));
}

}  // namespace vel
