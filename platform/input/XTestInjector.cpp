/*
 * Posts input through XTEST on a serial queue of its own, where the keyboard and pointer are made,
 * used and destroyed. post() and placePointer() count themselves in waiting_, take a copy of the
 * target bounds and return; the queue later takes in X events, acts, and flushes once nothing more
 * waits. A watch on the connection's socket reads X events between posts, so keymap and monitor
 * changes reach the keyboard and pointer. The bounds have a mutex, as they are read and set
 * outside the queue.
 */
#include "platform/input/XTestInjector.hpp"

#include "kit/base/Log.hpp"
#include "platform/input/InputLimits.hpp"

#include <xcb/randr.h>

#include <utility>

namespace vel {

// An X11Error from the connection passes to the caller before any queue exists.
XTestInjector::XTestInjector(const std::string& display, std::function<void()> broken)
    : x_(std::make_unique<XTestConnection>(display)), broken_(std::move(broken)) {
    bounds_ = x_->rootBounds();
    queue_ = std::make_unique<SerialQueue>("velmora.inject");
    // The parts are made on the queue that will use them, and sync() makes sure they exist before
    // the constructor returns.
    queue_->sync([this] {
        keyboard_ = std::make_unique<XTestKeyboard>(*x_, *queue_, [this] { drainEvents(false); });
        pointer_ = std::make_unique<XTestPointer>(*x_, *queue_);
        events_ = std::make_unique<asio::posix::stream_descriptor>(queue_->context(), xcb_get_file_descriptor(x_->get()));
        releaseStrayInput();
        watchEvents();
    });
}

XTestInjector::~XTestInjector() {
    queue_->sync([this] {
        // Pending keymap changes are taken in first, so the releases and the clearing below do not
        // work from old news.
        drainEvents(true);
        keyboard_->releaseAll();
        pointer_->releaseAll();
        keyboard_->clearSpareKeys();
        // Waits until the server has taken the releases, while the connection is still open.
        x_->roundTrip();
        // The descriptor belongs to the connection.
        events_->cancel();
        // release() detaches without closing, whereas the destructor of a descriptor still
        // assigned would close the socket under x_.
        events_->release();
        events_.reset();
        // Both were given references to the connection and the queue, so they go before either.
        keyboard_.reset();
        pointer_.reset();
    });
    queue_.reset();
}

void XTestInjector::setTargetBounds(Rect bounds) {
    std::lock_guard lock(boundsMutex_);
    bounds_ = bounds;
}

Rect XTestInjector::targetBounds() const {
    std::lock_guard lock(boundsMutex_);
    return bounds_;
}

void XTestInjector::post(const InputEvent& event) {
    // Counted before queueing, so an event being handled can tell that another follows and leave
    // the flush to it.
    waiting_.fetch_add(1);
    // The bounds are read now, on the caller's thread, so the event is measured against the
    // display shown when it was posted even if the bounds change while it waits.
    queue_->async([this, event, shown = targetBounds()] {
        handle(event, shown);
        // Counts each event handled, including one that handle() dropped.
        posted_.fetch_add(1);
        flushUnlessMoreWaits();
    });
}

void XTestInjector::placePointer(Rect rect, std::optional<Rect> previous) {
    waiting_.fetch_add(1);
    queue_->async([this, rect, previous, shown = targetBounds()] {
        drainEvents(false);
        if (pointer_->place(rect, previous, shown)) posted_.fetch_add(1);
        flushUnlessMoreWaits();
    });
}

void XTestInjector::waitUntilHandled() {
    queue_->sync([this] { x_->roundTrip(); });
}

void XTestInjector::handle(const InputEvent& event, Rect shown) {
    // What the socket holds comes through the watch; what replies brought
    // along is already read.
    drainEvents(false);
    if (noticeBroken()) {
        if (!brokenLogged_) Log::engine("Input from the phone stopped: the connection to the X display broke");
        brokenLogged_ = true;
        return;
    }
    if (InputLimits::isDropped(event, shown)) {
        // Logged once until the next ReleaseAll clears the flag, so a run of bad values does not
        // fill the log.
        if (!droppedLogged_) Log::engine("input dropped: a value out of range");
        droppedLogged_ = true;
        return;
    }
    struct Visitor {
        XTestInjector& self;
        Rect shown;
        void operator()(const InputEvent::Key& e) const { self.keyboard_->key(e.code, e.down); }
        void operator()(const InputEvent::Media& e) const { self.keyboard_->media(e.key, e.down); }
        void operator()(const InputEvent::Text& e) const { self.keyboard_->text(e.text); }
        void operator()(const InputEvent::MoveBy& e) const { self.pointer_->moveBy(e.dx, e.dy, shown); }
        void operator()(const InputEvent::MoveTo& e) const { self.pointer_->moveTo(e.x, e.y, shown); }
        void operator()(const InputEvent::Button& e) const { self.pointer_->button(e.button, e.down); }
        void operator()(const InputEvent::Scroll& e) const { self.pointer_->scroll(e.dx, e.dy, e.phase); }
        void operator()(const InputEvent::ReleaseAll&) const {
            self.keyboard_->releaseAll();
            self.pointer_->releaseAll();
            self.droppedLogged_ = false;
        }
    };
    // std::visit compiles only if Visitor accepts each kind of event, so a new kind needs an
    // operator above.
    std::visit(Visitor{*this, shown}, event.value);
}

// fetch_sub returns the count before the subtraction: three waiting events see 3, 2 and 1, and
// only the third flushes. Whatever adds to waiting_ must end here, or the count never returns to 1
// and this stops flushing.
void XTestInjector::flushUnlessMoreWaits() {
    // Events that follow at once go out in the same write; the last one
    // of a burst flushes them all.
    if (waiting_.fetch_sub(1) == 1) x_->flush();
}

// The server keeps the state of the XTEST devices when a client goes away, so keys or buttons left
// down by an earlier one would stay held.
void XTestInjector::releaseStrayInput() {
    const auto held = x_->heldByXTest();
    for (auto key : held.keys) x_->key(key, false);
    for (auto button : held.buttons) x_->button(button, false);
    x_->flush();
}

bool XTestInjector::noticeBroken() {
    if (!x_->isBroken()) return false;
    // Both handle() and the watch can notice the break; emptying broken_ before the call makes the
    // callback run once at most.
    if (broken_) std::exchange(broken_, nullptr)();
    return true;
}

// One wait reports one readiness, so the handler arms the next. It stops after a break, because a
// dead socket stays readable and would call it without end.
void XTestInjector::watchEvents() {
    events_->async_wait(asio::posix::stream_descriptor::wait_read, [this](const std::error_code& error) {
        if (error) return;  // cancelled at the end
        drainEvents(true);
        if (!noticeBroken()) watchEvents();
    });
}

// With readSocket false, only events xcb already holds in memory are taken. Waiting for a reply
// can pull events off the socket into that memory, where the watch would not be woken for them.
void XTestInjector::drainEvents(bool readSocket) {
    auto* c = x_->get();
    const auto randr = x_->randrEventBase();
    const auto next = [&] { return readSocket ? xcb_poll_for_event(c) : xcb_poll_for_queued_event(c); };
    while (XcbReply<xcb_generic_event_t> event{next()}) {
        // The top bit only marks an event sent by another client with SendEvent, so it is masked
        // off before comparing.
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == x_->xkbEventBase()) {
            // XKB events carry their own kind in the second byte.
            const auto kind = reinterpret_cast<const std::uint8_t*>(event.get())[1];
            if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY) keyboard_->keymapReplaced();
            if (kind == XCB_XKB_MAP_NOTIFY)
                keyboard_->keysChanged(*reinterpret_cast<const xcb_xkb_map_notify_event_t*>(event.get()));
        } else if (randr && (type == *randr + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == *randr + XCB_RANDR_NOTIFY)) {
            pointer_->displaysChanged();
        }
    }
}

}  // namespace vel
