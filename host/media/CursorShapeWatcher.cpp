/*
 * Follows the X server's pointer and passes on its picture when it changes. A notice wakes the
 * event watch, drain() dispatches it and fetches the picture, and report() compares, encodes and
 * hands it to the handler. The watch and the last picture are touched on the queue alone, while
 * the handler has a mutex because it may be set from another thread.
 */
#include "host/media/CursorShapeWatcher.hpp"

#include "host/media/CursorShapeImage.hpp"
#include "platform/capture/X11CursorImage.hpp"
#include "platform/x11/XcbEventDispatcher.hpp"
#include "platform/x11/XcbEventWatch.hpp"

#include <xcb/xfixes.h>

namespace vel {

// What one start builds, thrown away as a whole by stop, a restart or an X error. The flag is not
// a count, so several notices before a fetch lead to one fetch.
struct CursorShapeWatcher::Watch {
    std::unique_ptr<XcbConnection> connection;
    XcbEventDispatcher dispatcher;
    std::unique_ptr<XcbEventWatch> events;
    bool changed = false;

    // The event watch goes first, while the connection it was built on still exists.
    ~Watch() { events.reset(); }
};

std::shared_ptr<CursorShapeWatcher> CursorShapeWatcher::make(Options options) {
    return std::shared_ptr<CursorShapeWatcher>(new CursorShapeWatcher(std::move(options)));
}

CursorShapeWatcher::CursorShapeWatcher(Options options)
    : options_(std::move(options)), queue_(std::make_shared<SerialQueue>("velmora.cursor")) {}

CursorShapeWatcher::~CursorShapeWatcher() {
    // A queued task may hold the last reference, so this can run on the queue itself, where a sync
    // would wait for itself.
    if (queue_->isCurrent()) {
        watch_.reset();
    } else {
        queue_->sync([this] { watch_.reset(); });
    }
}

void CursorShapeWatcher::setOnChange(std::function<void(CursorShape)> handler) {
    std::lock_guard lock(mutex_);
    onChange_ = std::move(handler);
}

void CursorShapeWatcher::stop() {
    // The task keeps the watcher alive until it has run; the watch may still be going when stop()
    // returns.
    queue_->async([self = shared_from_this()] {
        self->watch_.reset();
        self->last_.reset();
    });
}

void CursorShapeWatcher::start() {
    queue_->async([self = shared_from_this()] {
        self->watch_.reset();
        self->last_.reset();
        auto watch = std::make_unique<Watch>();
        try {
            watch->connection = XcbConnection::open(self->options_.display);
            auto& c = *watch->connection;
            const auto& xfixes = c.requireExtension(X11Extension::xfixes, 2, 0);
            xcb_xfixes_select_cursor_input(c.get(), c.root(), XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
            // The raw pointer stays good because the dispatcher holding it is a member of that
            // same Watch.
            Watch* raw = watch.get();
            watch->dispatcher.on(static_cast<std::uint8_t>(xfixes.firstEvent + XCB_XFIXES_CURSOR_NOTIFY),
                                 [raw](const xcb_generic_event_t&) { raw->changed = true; });
            // The watcher owns this callback through the watch, so a strong reference would be a
            // cycle and neither would be freed.
            std::weak_ptr<CursorShapeWatcher> weak = self;
            watch->events = std::make_unique<XcbEventWatch>(*self->queue_, c, [weak] {
                auto watcher = weak.lock();
                if (!watcher || !watcher->watch_) return;
                try {
                    watcher->drain();
                } catch (const X11Error&) {
                    watcher->watch_.reset();
                }
            });
            c.flush();
            // Must come before drain(), which works on the stored watch.
            self->watch_ = std::move(watch);
            // The shape at start, and whatever changed meanwhile.
            self->watch_->changed = true;
            self->drain();
        } catch (const X11Error&) {
            // No display, or it went away: there is no pointer to watch.
            self->watch_.reset();
        }
    });
}

void CursorShapeWatcher::drain() {
    auto& current = *watch_;
    current.dispatcher.dispatchPending(*current.connection);
    // A change told while the picture was fetched comes in with the reply
    // and never wakes the watch: it is taken here.
    while (std::exchange(current.changed, false)) {
        // The flag was cleared before this fetch, so a notice arriving during it sets the flag
        // again and brings another round.
        if (auto image = fetchCursorImage(*current.connection)) report(*image);
        current.dispatcher.dispatchPending(*current.connection);
    }
}

void CursorShapeWatcher::report(const CursorImage& image) {
    if (last_ && last_->sameShape(image)) return;
    // Kept before encoding, so a picture that cannot be encoded is not tried
    // again until the pointer changes.
    last_ = image;
    auto shape = cursorShapeFromImage(image);
    if (!shape) return;
    std::function<void(CursorShape)> handler;
    {
        // Copied under the lock but called outside it, so the handler can call setOnChange()
        // without a deadlock.
        std::lock_guard lock(mutex_);
        handler = onChange_;
    }
    if (handler) handler(std::move(*shape));
}

}  // namespace vel
