/*
 * Keeps one X server within reach and publishes which displays it shows. begin() makes the first
 * try with reach() before it returns. Success publishes the facts and puts an event watch on the
 * connection; failure goes to tryLater(), which sets a timer that calls reach() again. RandR
 * events lead to serviceEvents(), which reads the displays anew, while a broken connection ends in
 * lost() and so back in tryLater().
 */
#include "kit/base/Log.hpp"
#include "kit/base/SerialQueue.hpp"
#include "platform/display/DisplaySession.hpp"
#include "platform/display/LocalXSocket.hpp"
#include "platform/display/X11Monitors.hpp"
#include "platform/display/XSocketWatch.hpp"
#include "platform/x11/XcbEventDispatcher.hpp"
#include "platform/x11/XcbEventWatch.hpp"

#include <xcb/randr.h>

namespace vel {

namespace {

// A display takes the name of its monitor's first output, and the monitor's own name only when it
// has no outputs. Two monitors that both cover (0, 0, 1920, 1080) come out as one display.
std::vector<ActiveDisplay> activeDisplays(XcbConnection& x) {
    std::vector<ActiveDisplay> displays;
    for (const auto& monitor : withoutMirrors(activeMonitors(x))) {
        displays.push_back({monitor.id, monitor.outputNames.empty() ? monitor.name : monitor.outputNames[0],
                            monitor.bounds, monitor.primary, 0});
    }
    return displays;
}

// Lives on its own queue; the connection, its watch, the retries and the
// socket watch are touched there only, the published facts from anywhere.
// A local server is also watched for starting to listen while it cannot be
// reached, so a display that comes (after the host, or again after a
// logout) is reached within a second or so; a server over the network has
// only the pauses.
class X11DisplaySession final : public DisplaySession, public std::enable_shared_from_this<X11DisplaySession> {
public:
    X11DisplaySession(std::optional<std::string> display, ReachPauses pauses)
        : display_(std::move(display)), queue_(std::make_shared<SerialQueue>("velmora.display")), pauses_(pauses) {}

    ~X11DisplaySession() override {
        auto close = [this] {
            socketWatch_.reset();
            retry_.cancel();
            // The event watch was made on `*x_`, so it ends before the connection does.
            watch_.reset();
            x_.reset();
        };
        // A queued task locks its weak pointer while it runs and may hold the last reference, so
        // the destructor can run on the queue itself. It must not wait there for its own task to
        // finish.
        if (queue_->isCurrent()) {
            close();
        } else {
            queue_->sync(close);
        }
    }

    // Apart from the constructor because tryLater() uses weak_from_this(), which is empty until a
    // shared_ptr owns the session. Without a display nothing starts and the facts keep their
    // initial value.
    void begin() {
        if (!display_) return;
        queue_->sync([this] {
            if (const auto socket = localXSocket(*display_)) {
                socketWatch_ = std::make_unique<XSocketWatch>(*queue_, *socket, [this] { reachAtOnce(); });
            }
            reach();
        });
    }

    DisplayFacts facts() const override { return facts_.get(); }
    Subscription subscribe(std::function<void(const DisplayFacts&)> changed) override {
        return facts_.subscribe(std::move(changed));
    }
    void reachNow() override {
        if (!display_) return;
        queue_->async([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->reachAtOnce();
        });
    }

private:
    // Does nothing while connected. Otherwise the waiting retry is dropped first, so this try
    // replaces it; if it fails too, tryLater() sets the next one.
    void reachAtOnce() {
        if (x_) return;
        retry_.cancel();
        reach();
    }

    void reach() {
        try {
            auto x = XcbConnection::open(display_);
            // Extension event numbers can differ from server to server, so handlers registered for
            // the former connection must not stay.
            dispatcher_ = XcbEventDispatcher();
            if (const auto& randr = x->extension(X11Extension::randr); randr.atLeast(1, 2)) {
                xcb_randr_select_input(x->get(), x->root(),
                                       XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                           XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
                for (const std::uint8_t kind : {XCB_RANDR_SCREEN_CHANGE_NOTIFY, XCB_RANDR_NOTIFY}) {
                    // Event codes count from the extension's first event: with `firstEvent` 89 the
                    // handlers sit at 89 and 90. They only set a flag; serviceEvents() does the
                    // reading.
                    dispatcher_.on(static_cast<std::uint8_t>(randr.firstEvent + kind),
                                   [this](const xcb_generic_event_t&) { displaysMoved_ = true; });
                }
            }
            // Below RandR 1.5 activeDisplays() sends no request, so without this the event
            // selection could stay in xcb's buffer.
            x->flush();
            // Read before `x_` is set: if this throws, no facts are published and the session
            // still counts as unconnected.
            auto displays = activeDisplays(*x);
            x_ = std::move(x);
            watch_ = std::make_unique<XcbEventWatch>(
                *queue_, *x_, [this] { serviceEvents(); }, [this] { lost(); });
            pauses_.reset();
            if (socketWatch_) socketWatch_->stop();
            if (std::exchange(toldAway_, false)) Log::engine("The X display " + *display_ + " can be reached again.");
            // The connection number rises with each success, say from 3 to 4, which tells a new
            // connection from changed displays on the same one.
            facts_.set(DisplayFacts{true, facts_.get().connection + 1, std::move(displays)});
        } catch (const X11Error& error) {
            watch_.reset();
            x_.reset();
            // The flag limits the log to one line per outage, however many tries fail. lost() sets
            // it as well, since it writes its own line.
            if (!std::exchange(toldAway_, true)) {
                Log::engine("The X display " + *display_ + " cannot be reached (" + error.description() +
                            "); trying again until it can.");
            }
            tryLater();
        }
    }

    void serviceEvents() {
        try {
            dispatcher_.dispatchPending(*x_);
            // A burst of changes (a new mode on every output) is read once.
            if (!std::exchange(displaysMoved_, false)) return;
            auto facts = facts_.get();
            auto displays = activeDisplays(*x_);
            // Events that came in with the replies never wake the watch.
            dispatcher_.dispatchPending(*x_);
            displaysMoved_ = false;
            // Not every RandR event alters what is published; equal lists do not wake the
            // subscribers.
            if (displays == facts.displays) return;
            facts.displays = std::move(displays);
            facts_.set(std::move(facts));
        } catch (const X11Error&) {
            // The watch sees the connection broken and ends with lost().
        }
    }

    void lost() {
        watch_.reset();
        x_.reset();
        toldAway_ = true;
        Log::engine("Lost the X display " + *display_ + "; trying to reach it again until it is back.");
        // The connection number stays as it was; only the next successful reach() raises it.
        facts_.set(DisplayFacts{false, facts_.get().connection, {}});
        tryLater();
    }

    void tryLater() {
        // At most one retry is waiting at a time. The socket watch runs beside it, and whichever
        // comes first makes the next try.
        retry_.cancel();
        retry_ = queue_->after(pauses_.next(), [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->reach();
        });
        if (socketWatch_) socketWatch_->start();
    }

    const std::optional<std::string> display_;
    std::shared_ptr<SerialQueue> queue_;
    Published<DisplayFacts> facts_;

    // On the queue only.
    std::unique_ptr<XcbConnection> x_;
    XcbEventDispatcher dispatcher_;
    std::unique_ptr<XcbEventWatch> watch_;
    bool displaysMoved_ = false;
    ReachPauses pauses_;
    TimerHandle retry_;
    std::unique_ptr<XSocketWatch> socketWatch_;
    bool toldAway_ = false;
};

}  // namespace

// The first try is over when this returns, so the caller's first look at facts() already shows its
// result.
std::shared_ptr<DisplaySession> makeX11DisplaySession(const std::optional<std::string>& display, ReachPauses pauses) {
    auto session = std::make_shared<X11DisplaySession>(XcbConnection::namedDisplay(display), pauses);
    session->begin();
    return session;
}

}  // namespace vel
