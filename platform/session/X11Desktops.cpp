#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/SerialQueue.hpp"
#include "platform/session/Desktops.hpp"
#include "platform/x11/AtomCache.hpp"
#include "platform/x11/WindowProperties.hpp"
#include "platform/x11/XcbConnection.hpp"

#include <asio/posix/stream_descriptor.hpp>

namespace vel {

namespace {

class NoDesktops final : public Desktops {
public:
    void read(std::function<void(std::optional<MacSpaces>)> done) override { done(std::nullopt); }
    void show(std::uint64_t) override {}
    void watch(std::function<void()>) override {}
};

// The X side lives on its own thread: the connection, the atoms and the
// wait for root property changes.
struct XSide {
    std::unique_ptr<XcbConnection> x;
    xcb_atom_t number = XCB_ATOM_NONE;
    xcb_atom_t current = XCB_ATOM_NONE;
    std::unique_ptr<asio::posix::stream_descriptor> readable;
    std::function<void()> changed;  // posts to the owner's queue

    ~XSide() {
        if (readable) readable->release();
    }

    std::optional<MacSpaces> read() {
        if (!x || x->isLost()) return std::nullopt;
        std::optional<std::vector<std::uint32_t>> count;
        std::optional<std::vector<std::uint32_t>> at;
        try {
            count = cardinalProperty(*x, x->root(), number);
            at = cardinalProperty(*x, x->root(), current);
        } catch (const X11Error&) {
            return std::nullopt;
        }
        if (!count || count->empty() || count->front() == 0) return std::nullopt;
        MacSpaces spaces;
        for (std::uint32_t i = 0; i < count->front(); ++i) {
            spaces.spaces.push_back({.id = i + 1u, .desktop = static_cast<std::int64_t>(i) + 1});
        }
        spaces.current = (at && !at->empty() && at->front() < count->front()) ? at->front() + 1u : 1u;
        return spaces;
    }

    void show(std::uint64_t id) {
        if (!x || x->isLost() || id == 0) return;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = x->root();
        message.type = current;
        message.data.data32[0] = static_cast<std::uint32_t>(id - 1);
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(x->get(), 0, x->root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(x->get());
    }

    void drain() {
        bool ours = false;
        while (XcbEvent event{xcb_poll_for_event(x->get())}) {
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (notify->atom == number || notify->atom == current) ours = true;
        }
        if (ours && changed) changed();
    }

    static void wait(const std::shared_ptr<XSide>& self) {
        if (!self->readable) return;
        std::weak_ptr<XSide> weak = self;
        self->readable->async_wait(asio::posix::stream_descriptor::wait_read, [weak](const asio::error_code& error) {
            auto side = weak.lock();
            if (!side || error || side->x->isLost()) return;
            side->drain();
            wait(side);
        });
    }
};

class X11Desktops final : public Desktops {
public:
    X11Desktops(std::shared_ptr<Queue> queue, std::unique_ptr<SerialQueue> thread, std::shared_ptr<XSide> side)
        : queue_(std::move(queue)), thread_(std::move(thread)), side_(std::move(side)) {}
    ~X11Desktops() override {
        *alive_ = false;
        thread_->sync([side = std::move(side_)]() mutable { side.reset(); });
    }

    void read(std::function<void(std::optional<MacSpaces>)> done) override {
        VEL_ON_QUEUE(*queue_);
        thread_->async([side = side_, queue = queue_, done = std::move(done), alive = alive_]() mutable {
            auto spaces = side->read();
            // Events read along with the replies wait in XCB's own queue.
            if (side->x && side->changed) side->drain();
            queue->async([done = std::move(done), spaces = std::move(spaces), alive] {
                if (*alive) done(spaces);
            });
        });
    }
    void show(std::uint64_t id) override {
        VEL_ON_QUEUE(*queue_);
        thread_->async([side = side_, id] { side->show(id); });
    }
    void watch(std::function<void()> changed) override {
        VEL_ON_QUEUE(*queue_);
        auto handler = [queue = queue_, changed = std::move(changed), alive = alive_] {
            queue->async([changed, alive] {
                if (*alive) changed();
            });
        };
        thread_->async([side = side_, handler = std::move(handler)]() mutable {
            side->changed = std::move(handler);
            if (!side->x) return;
            const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(side->x->get(), side->x->root(), XCB_CW_EVENT_MASK, &mask);
            xcb_flush(side->x->get());
            XSide::wait(side);
        });
    }

private:
    std::shared_ptr<Queue> queue_;
    std::unique_ptr<SerialQueue> thread_;
    std::shared_ptr<XSide> side_;
    // Answers that arrive after the owner went are dropped on its queue.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<Desktops> makeNoDesktops() { return std::make_unique<NoDesktops>(); }

std::unique_ptr<Desktops> makeX11Desktops(std::shared_ptr<Queue> queue, const std::optional<std::string>& display) {
    auto thread = std::make_unique<SerialQueue>("velmora.desktops");
    auto side = std::make_shared<XSide>();
    thread->sync([&] {
        side->x = XcbConnection::tryOpen(display);
        if (!side->x) return;
        try {
            AtomCache atoms(*side->x);
            side->number = atoms.get("_NET_NUMBER_OF_DESKTOPS");
            side->current = atoms.get("_NET_CURRENT_DESKTOP");
        } catch (const X11Error&) {
            side->x.reset();
            return;
        }
        side->readable = std::make_unique<asio::posix::stream_descriptor>(thread->context(),
                                                                           xcb_get_file_descriptor(side->x->get()));
    });
    if (!side->x) {
        Log::engine("Desktops are not available: no X display.");
        return makeNoDesktops();
    }
    return std::make_unique<X11Desktops>(std::move(queue), std::move(thread), std::move(side));
}

}  // namespace vel

