/*
 * Reads the desktop count and the current desktop from the X root window and asks the window
 * manager to switch between desktops. Calls start on the owner's queue, hop to a thread that works
 * the X connection, and bring their answers back to the owner's queue. There a shared flag,
 * cleared when the owner is destroyed, decides whether the callback still runs. Without a named
 * display, a version that knows no desktops takes its place.
 */
#include "kit/base/Log.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/SerialQueue.hpp"
#include "platform/session/Desktops.hpp"
#include "platform/x11/WindowProperties.hpp"
#include "platform/x11/X11RootWatch.hpp"

namespace vel {

namespace {

class NoDesktops final : public Desktops {
public:
    void read(std::function<void(std::optional<MacSpaces>)> done) override { done(std::nullopt); }
    void show(std::uint64_t) override {}
    void watch(std::function<void()>) override {}
};

// Positions in the name list that XSide's constructor gives to root; the two orders must match.
enum Atom : std::size_t { number, current };

// The X side lives on its own thread: the watch of the root's desktop
// properties.
struct XSide {
    XSide(AsioQueue& thread, std::optional<std::string> display)
        : root(thread, std::move(display), {"_NET_NUMBER_OF_DESKTOPS", "_NET_CURRENT_DESKTOP"}) {}

    X11RootWatch root;
    std::function<void()> changed;  // posts to the owner's queue

    std::optional<MacSpaces> read() {
        auto* x = root.connection();
        if (!x) return std::nullopt;
        std::optional<std::vector<std::uint32_t>> count;
        std::optional<std::vector<std::uint32_t>> at;
        try {
            count = cardinalProperty(*x, x->root(), root.atom(number));
            at = cardinalProperty(*x, x->root(), root.atom(current));
        } catch (const X11Error&) {
            return std::nullopt;
        }
        // Events read along with the replies wait in XCB's own queue.
        root.drain();
        if (!count || count->empty() || count->front() == 0) return std::nullopt;
        MacSpaces spaces;
        // IDs are the X indexes plus one, which leaves 0 free: a count of 3 with index 1 gives IDs
        // 1, 2, 3 and current 2. A missing or out-of-range index falls back to ID 1.
        for (std::uint32_t i = 0; i < count->front(); ++i) {
            spaces.spaces.push_back({.id = i + 1u, .desktop = static_cast<std::int64_t>(i) + 1});
        }
        spaces.current = (at && !at->empty() && at->front() < count->front()) ? at->front() + 1u : 1u;
        return spaces;
    }

    void show(std::uint64_t id) {
        auto* x = root.connection();
        // ID 0 must stop here, since id - 1 would wrap round to a huge index; ID 2 is sent as
        // index 1.
        if (!x || id == 0) return;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = x->root();
        message.type = root.atom(current);
        message.data.data32[0] = static_cast<std::uint32_t>(id - 1);
        message.data.data32[1] = XCB_CURRENT_TIME;
        // The message goes to the root with the substructure masks because that is where a window
        // manager listens for such requests. It may stay buffered until the flush.
        xcb_send_event(x->get(), 0, x->root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(x->get());
    }
};

class X11Desktops final : public Desktops {
public:
    X11Desktops(std::shared_ptr<Queue> queue, std::unique_ptr<SerialQueue> thread, std::shared_ptr<XSide> side)
        : queue_(std::move(queue)), thread_(std::move(thread)), side_(std::move(side)) {}
    ~X11Desktops() override {
        *alive_ = false;
        // The thread drops the last reference, so the X side is torn down where it is used; sync
        // also lets earlier jobs, which hold references of their own, finish first.
        thread_->sync([side = std::move(side_)]() mutable { side.reset(); });
    }

    void read(std::function<void(std::optional<MacSpaces>)> done) override {
        VEL_ON_QUEUE(*queue_);
        thread_->async([side = side_, queue = queue_, done = std::move(done), alive = alive_]() mutable {
            auto spaces = side->read();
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
            // Kept as well as handed to root, so that reconnect() can report a change itself.
            side->changed = handler;
            side->root.watch(std::move(handler), {});
        });
    }
    void reconnect() override {
        VEL_ON_QUEUE(*queue_);
        thread_->async([side = side_] {
            // A new server may have other desktops, so a successful open counts as a change.
            if (side->root.open() && side->changed) side->changed();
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
    if (!XcbConnection::namedDisplay(display)) {
        Log::engine("Desktops are not available: no X display.");
        return makeNoDesktops();
    }
    auto thread = std::make_unique<SerialQueue>("velmora.desktops");
    auto side = std::make_shared<XSide>(*thread, display);
    // The outcome is not checked: without a connection, read() gives none until reconnect() opens
    // one.
    thread->sync([&] { side->root.open(); });
    return std::make_unique<X11Desktops>(std::move(queue), std::move(thread), std::move(side));
}

}  // namespace vel
