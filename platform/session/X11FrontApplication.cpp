/*
 * Follows the X server's active window and reports the application it belongs to whenever that
 * changes. A thread of its own works the connection: a report there looks again, compares with the
 * last result and posts a difference to the owner's queue. On that queue the shared current value
 * is set just before the callback runs, so current() answers without touching X. A lost server is
 * reported as no application, and reconnect() opens the connection again and looks anew.
 */
#include "kit/base/QueueAffinity.hpp"
#include "kit/base/SerialQueue.hpp"
#include "platform/session/FrontApplication.hpp"
#include "platform/x11/WindowProperties.hpp"
#include "platform/x11/X11RootWatch.hpp"

namespace vel {

namespace {

// Positions in the name list given to root, so both must keep the same order.
enum Atom : std::size_t { active, applicationID, utf8 };

// The X side, on its own thread: the watch of the root's active window and
// the last application seen there.
struct XSide {
    XSide(AsioQueue& thread, std::optional<std::string> display, DesktopEntryLookup lookup)
        : root(thread, std::move(display), {"_NET_ACTIVE_WINDOW", "_GTK_APPLICATION_ID", "UTF8_STRING"}),
          lookup(std::move(lookup)) {}

    X11RootWatch root;
    DesktopEntryLookup lookup;
    std::optional<FrontAppInfo> last;
    std::function<void(std::optional<FrontAppInfo>)> changed;  // posts to the owner's queue
    // The active window, watched for its end: a window manager may leave
    // the last closed window named active.
    xcb_window_t watched = XCB_WINDOW_NONE;

    // Moves the request for structure events from the previous window to this one, so that its
    // unmapping or destruction is heard; an unchanged window costs no request.
    void watchWindow(XcbConnection& x, xcb_window_t window) {
        if (window == watched) return;
        const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // Either window may be gone already; the error event is ignored.
        if (watched != XCB_WINDOW_NONE) xcb_change_window_attributes(x.get(), watched, XCB_CW_EVENT_MASK, &none);
        if (window != XCB_WINDOW_NONE) xcb_change_window_attributes(x.get(), window, XCB_CW_EVENT_MASK, &structure);
        watched = window;
        x.flush();
    }

    // None without a connection, without an active window (also a closed
    // or hidden one still named), or for a window that does not say whose
    // it is (a desktop, a panel).
    std::optional<FrontAppInfo> look() {
        auto* x = root.connection();
        if (!x) {
            // Window IDs mean nothing on the next connection, so the old one must not be taken for
            // already watched.
            watched = XCB_WINDOW_NONE;
            return std::nullopt;
        }
        try {
            const auto named = cardinalProperty(*x, x->root(), root.atom(active));
            const xcb_window_t window = named && !named->empty() ? named->front() : xcb_window_t{XCB_WINDOW_NONE};
            // Watching comes before the reads: a window that closes in between still sends its
            // event instead of vanishing unheard.
            watchWindow(*x, window);
            if (window == XCB_WINDOW_NONE) return std::nullopt;
            auto attributes = x->reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(x->get(), window));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
            const auto id = textProperty(*x, window, root.atom(applicationID));
            std::optional<std::string> instance, wmClass;
            if (auto bytes = textProperty(*x, window, XCB_ATOM_WM_CLASS)) {
                auto names = wmClassNames(*bytes);
                instance = std::move(names.instance);
                wmClass = std::move(names.className);
            }
            return frontAppOf(id, instance, wmClass, lookup);
        } catch (const X11Error&) {
            return std::nullopt;
        }
    }

    void report() {
        auto now = look();
        // The last result starts empty, so a first look that finds no application reports nothing.
        if (now == last) return;
        last = now;
        if (changed) changed(std::move(now));
    }
};

class X11FrontApplication final : public FrontApplication {
public:
    X11FrontApplication(std::shared_ptr<Queue> queue, std::unique_ptr<SerialQueue> thread, std::shared_ptr<XSide> side)
        : queue_(std::move(queue)), thread_(std::move(thread)), side_(std::move(side)) {}
    ~X11FrontApplication() override {
        *alive_ = false;
        // Runs after the jobs already queued and drops the last reference on the X thread, where
        // the connection is used.
        thread_->sync([side = std::move(side_)]() mutable { side.reset(); });
    }

    std::optional<FrontAppInfo> current() const override {
        VEL_ON_QUEUE(*queue_);
        return *current_;
    }

    void watch(std::function<void(const std::optional<FrontAppInfo>&)> changed) override {
        VEL_ON_QUEUE(*queue_);
        // Captures shared state rather than this, because a posted report can outlive the object;
        // the flag is then false and the report is dropped.
        auto handler = [queue = queue_, changed = std::move(changed), alive = alive_,
                        current = current_](std::optional<FrontAppInfo> app) {
            queue->async([changed, alive, current, app] {
                if (!*alive) return;
                *current = app;
                changed(app);
            });
        };
        thread_->async([side = side_, handler = std::move(handler)]() mutable {
            side->changed = std::move(handler);
            // A plain pointer, since root is part of XSide: a shared_ptr in its callbacks would
            // make XSide keep itself alive.
            XSide* raw = side.get();
            // A server gone away has no front application.
            side->root.watch([raw] { raw->report(); }, [raw] { raw->report(); });
            side->report();
        });
    }

    void reconnect() override {
        VEL_ON_QUEUE(*queue_);
        thread_->async([side = side_] {
            // Forgotten before the look: the new server may reuse the same ID, and watchWindow()
            // would then skip asking for its events.
            side->watched = XCB_WINDOW_NONE;
            side->root.open();
            side->report();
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
    auto side = std::make_shared<XSide>(*thread, display, std::move(lookup));
    // Opened before the object is handed out; after a failure, reconnect() can try again.
    thread->sync([&] { side->root.open(); });
    return std::make_unique<X11FrontApplication>(std::move(queue), std::move(thread), std::move(side));
}

}  // namespace vel
