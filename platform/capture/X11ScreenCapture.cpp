/*
 * Captures one monitor, or all displays as one picture, and hands the pictures to a handler. X
 * events reach serviceEvents(), which turns damage, pointer and window changes into the dirty
 * flag; wake() paces the grab and grabAndDeliver() reads, converts and delivers it. Public calls
 * queue their work on one serial queue, where Work lives without locks; the mutex guards the
 * fields that other threads share, such as the last picture. Events and grabs need a successful
 * start(), while stills and previews also work on a stopped capture. A lost connection tears the
 * capture down and reports its end.
 */
#include "platform/capture/X11ScreenCapture.hpp"

#include "kit/base/Log.hpp"
#include "kit/media/CaptureOutputSize.hpp"
#include "kit/media/VelClock.hpp"
#include "kit/protocol/messages/DisplayDescriptor.hpp"
#include "platform/capture/CapturedPicture.hpp"
#include "platform/capture/CapturePacing.hpp"
#include "platform/capture/DisplayCompositor.hpp"
#include "platform/capture/PointerHiding.hpp"
#include "platform/capture/X11CursorImage.hpp"
#include "platform/capture/X11ScreenGrabber.hpp"
#include "platform/capture/X11Stills.hpp"
#include "platform/capture/X11WindowComposer.hpp"
#include "platform/display/X11Monitors.hpp"
#include "platform/x11/XcbEventDispatcher.hpp"
#include "platform/x11/XcbEventWatch.hpp"

#include <xcb/damage.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <algorithm>

namespace vel {

namespace {

// Edges that merely touch do not count: damage starting at x 1920 leaves a monitor covering 0 to
// 1920 alone, since 1920 < 1920 is false.
bool intersects(const Rect& a, const Rect& b) {
    return a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY();
}

void logOnce(bool& told, const std::string& line) {
    if (told) return;
    told = true;
    Log::engine(line);
}

}  // namespace

// Everything that lives on the capture queue.
struct X11ScreenCapture::Work {
    explicit Work(X11ScreenCapture& owner) : owner(owner) {}
    // teardown() leaves the stills timer running, because lock screen stills go on while capture
    // is stopped, so it is cancelled here.
    ~Work() {
        stillsTimer.cancel();
        teardown();
    }

    X11ScreenCapture& owner;

    // The running capture.
    std::unique_ptr<XcbConnection> connection;
    XcbEventDispatcher dispatcher;
    std::unique_ptr<XcbEventWatch> watch;
    std::unique_ptr<X11ScreenGrabber> grabber;
    std::unique_ptr<X11WindowComposer> composer;
    // Both ids belong to the running connection; 0 means not created, which teardown() relies on.
    xcb_damage_damage_t damage = 0;
    xcb_xfixes_region_t parts = 0;
    X11Monitor monitor;
    // While every display is shared: the parts of the whole picture.
    bool allDisplays = false;
    DisplayCompositor compositor;
    TimerHandle partsTimer;
    // Set by the damage event and cleared by takeDamage(), so several events in one batch cost a
    // single fetch.
    bool damagePending = false;
    // What the server was last asked for; it must fall back to false with the connection, or a
    // restart would skip the selection.
    bool motionSelected = false;

    // The request and the pictures it makes.
    Request request;
    // Serves the single monitor only; with all displays shared the compositor makes the picture.
    std::unique_ptr<PixelBufferPool> pool;
    std::vector<std::uint8_t> scratch;

    // Pacing.
    bool dirty = false;
    GrabPacing pacing;
    TimerHandle grabTimer;
    RefreshLadder ladder;
    TimerHandle refreshTimer;

    // The lock screen's stills, whether or not capture runs.
    TimerHandle stillsTimer;

    // The monitors the running capture was laid out for.
    std::vector<X11Monitor> laidOut;

    // Said once in the capture's life.
    bool toldTransport = false;

    bool running() const { return connection != nullptr; }

    // Schedules `step` on the queue after `wait`, for as long as the owner lives.
    TimerHandle after(Duration wait, void (Work::*step)()) {
        std::weak_ptr<X11ScreenCapture> weak = owner.weak_from_this();
        return owner.queue_->after(wait, [weak, step] {
            if (auto self = weak.lock()) (self->work_.get()->*step)();
        });
    }

    // Builds the capture step by step; any X11Error on the way undoes all of it through
    // teardown(), so a failed start leaves running() false and nothing half made.
    CaptureResult start(const Request& newRequest) {
        // The owner retries a failed start without stopping first.
        teardown();
        request = newRequest;
        // A rate of 0 or less becomes 1, so the pacing never has to work with a zero or negative
        // rate.
        request.fps = std::max<std::int64_t>(request.fps, 1);
        try {
            connection = XcbConnection::open(owner.options_.display);
            auto& c = *connection;
            c.requireExtension(X11Extension::damage, 1, 0);
            c.requireExtension(X11Extension::xfixes, 2, 0);
            // Having no monitor to show is not an error: the result tells the owner to wait for a
            // display, and the connection is closed meanwhile.
            if (!layOut(withoutMirrors(activeMonitors(c)))) {
                teardown();
                return CaptureResult::waitForDisplay();
            }
            grabber = std::make_unique<X11ScreenGrabber>(c);
            damage = c.generateId();
            // At this level the server reports only the step from undamaged to damaged and then
            // stays quiet until the damage is subtracted, which takeDamage() does each time.
            xcb_damage_create(c.get(), damage, c.root(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            // A new damage object starts with everything it sees damaged; the
            // first grab shows all of that anyway.
            xcb_damage_subtract(c.get(), damage, XCB_NONE, XCB_NONE);
            // An empty region on the server, reused by takeDamage() to receive the damaged
            // rectangles.
            parts = c.generateId();
            xcb_xfixes_create_region(c.get(), parts, 0, nullptr);
            xcb_xfixes_select_cursor_input(c.get(), c.root(), XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
            // Must come before the first grab, which already dispatches the events that arrive
            // with its replies.
            installHandlers();
            if (auto excluded = owner.excludedIDs(); !excluded.empty()) {
                composer = std::make_unique<X11WindowComposer>(c, std::move(excluded));
            }
            selectMotion();
            c.flush();
            std::weak_ptr<X11ScreenCapture> weak = owner.weak_from_this();
            // The callback holds the owner weakly: the watch belongs to the owner's Work, so a
            // strong reference would keep both alive for good.
            watch = std::make_unique<XcbEventWatch>(*owner.queue_, c, [weak] {
                if (auto self = weak.lock()) self->work_->serviceEvents();
            });
            // A start always shows the screen once, still or not.
            grabAndDeliver();
        } catch (const X11Error& error) {
            teardown();
            return CaptureResult::error(error.description());
        }
        // Damage that arrived during the first grab has set the dirty flag but will raise no
        // further event, so its grab is scheduled here.
        wake();
        return CaptureResult::ok();
    }

    void reconfigure(const Request& newRequest) {
        // Compared before the request is overwritten. A new rate alone needs no new picture; it
        // takes effect with the next grab.
        const bool redraw = newRequest.showsCursor != request.showsCursor || newRequest.maxPixels != request.maxPixels;
        request = newRequest;
        request.fps = std::max<std::int64_t>(request.fps, 1);
        // While stopped only the request is kept, which takeStill() still reads for the pointer
        // and the size limit.
        if (!running()) return;
        makePool();
        try {
            selectMotion();
            connection->flush();
        } catch (const X11Error&) {
            lost();
            return;
        }
        // The owner shows the last picture at once after a reconfiguration:
        // it must already have the new size and pointer.
        if (redraw) {
            markAllDirty();
            grabNow();
        }
    }

    // Shows `monitors` from now on: the chosen one, or all of them in one
    // picture. False when there is none to show.
    bool layOut(const std::vector<X11Monitor>& monitors) {
        // One monitor alone goes down the single path even when all displays are asked for, so no
        // compositor work is spent on it.
        allDisplays = owner.displayID() == DisplayDescriptor::allDisplays && monitors.size() >= 2;
        if (allDisplays) {
            std::vector<Rect> bounds;
            for (const auto& m : monitors) bounds.push_back(m.bounds);
            // The bounds go in by index, and the compositor's own layout then supplies the bounds
            // of the whole picture used below.
            compositor.setDisplays(std::move(bounds), request.maxPixels, owner.queue_->now());
            monitor = X11Monitor{DisplayDescriptor::allDisplays, "All Displays", compositor.layout().displayBounds,
                                 false, {}};
        } else {
            const auto chosen = stillMonitor(monitors, owner.displayID());
            // Returns before laidOut, the bounds or the pool change, so the caller can end or wait
            // without a half-applied layout.
            if (!chosen) return false;
            monitor = *chosen;
        }
        // Kept as the full list, not just the shown monitor, because followDisplays() and
        // readFailed() compare against it to tell whether anything changed.
        laidOut = monitors;
        owner.setDisplayBounds(monitor.bounds);
        makePool();
        return true;
    }

    // The displays changed (a new resolution, a monitor plugged in or out):
    // the next picture shows them as they are now.
    void followDisplays() {
        if (!running()) return;
        try {
            const auto monitors = withoutMirrors(activeMonitors(*connection));
            // A notice without a real change costs one query and no new picture.
            if (monitors == laidOut) return;
            if (!layOut(monitors)) {
                endWith(CaptureResult::waitForDisplay());
                return;
            }
        } catch (const X11Error& error) {
            // Other errors leave the old layout in place; if it no longer fits the screen, the
            // next grab fails and readFailed() reads the monitors again.
            if (error.code == X11Error::Code::connectionLost) lost();
            return;
        }
        markAllDirty();
        grabNow();
    }

    // A refused grab most often means the screen shrank before word of it
    // arrived: the displays are read again. A refusal they do not explain
    // ends the capture, so the owner hears of it and can start it afresh;
    // a picture left frozen would be reported as running.
    void readFailed(const X11Error& failure) {
        try {
            const auto monitors = withoutMirrors(activeMonitors(*connection));
            // Only a changed layout justifies another try. With the same monitors a retry would
            // meet the same refusal again and again.
            if (monitors != laidOut && layOut(monitors)) {
                // No grab from here: grabNow() calls wake() once this returns, and the failed
                // attempt already counted for the pacing, so the retry waits its turn.
                markAllDirty();
                return;
            }
        } catch (const X11Error& error) {
            if (error.code == X11Error::Code::connectionLost) {
                lost();
                return;
            }
        }
        Log::engine("Screen capture could not read the screen: " + failure.description());
        endWith(CaptureResult::error("the screen could not be read (" + failure.description() + ")"));
    }

    // Works from any state, including half-way through start() and when already stopped. Timers go
    // first so that no step is left scheduled, then the watch, composer and grabber, which were
    // built on the connection, and the connection itself last.
    void teardown() {
        grabTimer.cancel();
        partsTimer.cancel();
        refreshTimer.cancel();
        ladder.finish();
        dirty = false;
        damagePending = false;
        motionSelected = false;
        watch.reset();
        composer.reset();
        grabber.reset();
        // Requests make sense only on a live connection; once it is lost, the server frees its
        // resources by itself.
        if (connection && !connection->isLost()) {
            if (damage) xcb_damage_destroy(connection->get(), damage);
            if (parts) xcb_xfixes_destroy_region(connection->get(), parts);
            xcb_flush(connection->get());
        }
        damage = 0;
        parts = 0;
        laidOut.clear();
        // The handlers are keyed by event numbers of this connection's server, so the next start
        // registers them afresh on an empty dispatcher.
        dispatcher = XcbEventDispatcher();
        connection.reset();
    }

    // A change that is not the screen's own damage (the pointer, the set
    // of windows left out) may show on every display.
    void markAllDirty() {
        dirty = true;
        if (allDisplays) compositor.damageAll();
    }

    // Adapts the output size to the monitor and the request's limit. An unchanged size keeps the
    // existing pool and its buffers.
    void makePool() {
        if (allDisplays) {
            compositor.setMaxPixels(request.maxPixels);
            return;
        }
        const Size size = captureOutputSize(monitor.bounds.width, monitor.bounds.height, request.maxPixels.width,
                                            request.maxPixels.height, largestCaptureSide);
        const int width = static_cast<int>(size.width);
        const int height = static_cast<int>(size.height);
        if (pool && pool->width() == width && pool->height() == height) return;
        pool = PixelBufferPool::make(PixelFormat::nv12, width, height);
    }

    void installHandlers() {
        auto& c = *connection;
        // Extension events have no fixed number: the server assigns each extension a base at run
        // time, and the event's own offset is added to it.
        const auto damageEvent = static_cast<std::uint8_t>(c.extension(X11Extension::damage).firstEvent + XCB_DAMAGE_NOTIFY);
        dispatcher.on(damageEvent, [this](const xcb_generic_event_t& event) {
            const auto& notify = reinterpret_cast<const xcb_damage_notify_event_t&>(event);
            // The composer's damage objects send events of the same type, so the id tells the
            // root's damage from theirs. The root's is only noted here and fetched later in
            // takeDamage().
            if (notify.damage == damage) {
                damagePending = true;
            } else if (composer && composer->handle(event)) {
                markAllDirty();
            }
        });
        const auto cursorEvent =
            static_cast<std::uint8_t>(c.extension(X11Extension::xfixes).firstEvent + XCB_XFIXES_CURSOR_NOTIFY);
        // A new pointer shape changes the picture only when the pointer is drawn into it.
        dispatcher.on(cursorEvent, [this](const xcb_generic_event_t&) {
            if (drawsPointer()) markAllDirty();
        });
        // These serve the composer, yet are registered without one too, since setExcluded() may
        // create it while capture runs.
        for (std::uint8_t type : {XCB_MAP_NOTIFY, XCB_UNMAP_NOTIFY, XCB_CONFIGURE_NOTIFY, XCB_CREATE_NOTIFY,
                                  XCB_DESTROY_NOTIFY, XCB_REPARENT_NOTIFY, XCB_CIRCULATE_NOTIFY}) {
            dispatcher.on(type, [this](const xcb_generic_event_t& event) {
                if (composer && composer->handle(event)) markAllDirty();
            });
        }
        // Without XInput 2 no motion events arrive; the pointer then moves in the picture only
        // when something else causes a grab.
        if (const auto& input = c.extension(X11Extension::xinput); input.atLeast(2, 0)) {
            dispatcher.onGeneric(input.majorOpcode, XCB_INPUT_RAW_MOTION, [this](const xcb_generic_event_t&) {
                if (drawsPointer()) markAllDirty();
            });
        }
    }

    bool drawsPointer() const { return request.showsCursor && !hostHidesPointer(); }

    // Raw motion wakes the queue only while the pointer is part of the picture.
    void selectMotion() {
        auto& c = *connection;
        if (!c.extension(X11Extension::xinput).atLeast(2, 0) || motionSelected == request.showsCursor) return;
        // The request expects the mask words directly behind the header, so both sit in one
        // struct; the 1 in the header is the number of 32-bit words, and a zero word ends the
        // selection.
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
               request.showsCursor ? std::uint32_t{XCB_INPUT_XI_EVENT_MASK_RAW_MOTION} : 0u};
        xcb_input_xi_select_events(c.get(), c.root(), 1, &mask.head);
        motionSelected = request.showsCursor;
    }

    // The watch's callback: handlers run first and set flags, then the damage is fetched once, and
    // finally one grab is scheduled however many events came in.
    void serviceEvents() {
        if (!running()) return;
        try {
            dispatcher.dispatchPending(*connection);
            takeDamage();
        } catch (const X11Error&) {
            lost();
            return;
        }
        wake();
    }

    // Damage of the root outside the shared monitor changes nothing here.
    void takeDamage() {
        if (!damagePending) return;
        damagePending = false;
        auto& c = *connection;
        // Moves the collected damage into parts and empties it in one request, so changes made
        // from here on raise a new event instead of getting lost.
        xcb_damage_subtract(c.get(), damage, XCB_NONE, parts);
        auto region = c.reply(xcb_xfixes_fetch_region_reply, xcb_xfixes_fetch_region(c.get(), parts));
        if (!region) {
            // Without the rectangles nobody knows what changed, and the damage is already
            // subtracted, so everything counts as changed.
            markAllDirty();
            return;
        }
        const auto* rectangles = xcb_xfixes_fetch_region_rectangles(region.get());
        const int count = xcb_xfixes_fetch_region_rectangles_length(region.get());
        for (int i = 0; i < count; ++i) {
            const Rect changed{double(rectangles[i].x), double(rectangles[i].y), double(rectangles[i].width),
                               double(rectangles[i].height)};
            if (allDisplays) {
                // No early return here: the compositor has to hear of every rectangle to know
                // which displays to grab, whereas one hit settles the single monitor below.
                if (compositor.damage(changed)) dirty = true;
            } else if (intersects(changed, monitor.bounds)) {
                dirty = true;
                return;
            }
        }
    }

    // A grab now, or when the frame interval allows.
    void wake() {
        // An active timer already stands for the coming grab; further changes just join it.
        if (!dirty || !running() || grabTimer.isActive()) return;
        const auto wait = pacing.wait(owner.queue_->now());
        if (wait == Duration::zero()) {
            grabNow();
            return;
        }
        grabTimer = after(wait, &Work::grabNow);
    }

    void grabNow() {
        // The timer may fire after the flag was cleared by another grab or after the capture
        // ended.
        if (!dirty || !running()) return;
        try {
            grabAndDeliver();
        } catch (const X11Error& error) {
            if (error.code == X11Error::Code::connectionLost) {
                lost();
                return;
            }
            readFailed(error);
            // readFailed() may have ended the capture, and the connection is gone then.
            if (!running()) return;
        }
        // Set again by changes that came in during the grab or by a new layout from readFailed().
        if (dirty) wake();
    }

    // Throws X11Error.
    void grabAndDeliver() {
        // Cleared before reading the pixels: a change during the grab sets it again and gets its
        // own grab. Clearing it afterwards would drop that change.
        dirty = false;
        // While the lock screen shows, takeStill() supplies the pictures; lockScreenShown(false)
        // marks everything dirty to catch up.
        if (owner.showsLockScreen()) return;
        // Counted before the read, so a grab that throws also uses up its interval and a failing
        // screen is not read in a tight loop.
        pacing.grabbed(owner.queue_->now(), request.fps);
        auto picture = grabPicture();
        // Events that came in with the replies never wake the watch.
        dispatcher.dispatchPending(*connection);
        takeDamage();
        if (!picture) return;
        owner.deliver(std::move(picture));
        // Each new picture starts the repeats over, so they count from the latest change.
        ladder.restart();
        scheduleRefresh();
    }

    std::shared_ptr<PixelBuffer> grabPicture() {
        if (allDisplays) return grabParts();
        if (!pool) return nullptr;
        auto& c = *connection;
        const auto& area = monitor.bounds;
        GrabbedImage image = composer ? composer->compose(*grabber, area)
                                      : grabber->grab(c.root(), int(area.x), int(area.y), int(area.width), int(area.height));
        if (grabber->transport() != X11ScreenGrabber::Transport::memfd) {
            logOnce(toldTransport, grabber->transport() == X11ScreenGrabber::Transport::sysv
                                       ? "Screen capture reads the screen through SysV shared memory."
                                       : "Screen capture reads the screen without shared memory, which is slow.");
        }
        // The server's image does not contain the pointer, so it is blended into the captured
        // pixels before they are converted; the area's origin translates its screen position into
        // the picture.
        if (drawsPointer()) {
            if (auto cursor = fetchCursorImage(c)) {
                blendCursor(*cursor, image.data, image.width, image.height, image.bytesPerRow, int(area.x), int(area.y));
            }
        }
        auto picture = pool->buffer();
        convertCapturedPixels(image.data, image.width, image.height, image.bytesPerRow, *picture, scratch);
        return picture;
    }

    // The damaged displays' parts, then the whole picture; none while the
    // first one waits for a part (a timer then grabs again).
    std::shared_ptr<PixelBuffer> grabParts() {
        auto& c = *connection;
        std::optional<CursorImage> cursor;
        // Fetched once for the whole round, so every part grabbed in it shows the pointer at the
        // same position.
        if (drawsPointer()) cursor = fetchCursorImage(c);
        // Parts not listed keep the pixels stored earlier, old pointer included, which is why
        // pointer changes go through markAllDirty().
        for (const auto part : compositor.partsToGrab()) {
            const auto& area = compositor.partBounds(part);
            GrabbedImage image = composer ? composer->compose(*grabber, area)
                                          : grabber->grab(c.root(), int(area.x), int(area.y), int(area.width),
                                                          int(area.height));
            if (cursor) {
                blendCursor(*cursor, image.data, image.width, image.height, image.bytesPerRow, int(area.x), int(area.y));
            }
            compositor.store(part, image.data, image.width, image.height, image.bytesPerRow);
        }
        const auto now = owner.queue_->now();
        if (const auto until = compositor.waitsUntil(now)) {
            // Replaces an earlier wait, so at most one timer is pending for the missing parts.
            partsTimer.cancel();
            partsTimer = after(*until - now, &Work::grabAgain);
            return nullptr;
        }
        return compositor.composite(now);
    }

    void grabAgain() {
        // The flag was cleared by the grab that set this timer, and grabNow() does nothing without
        // it.
        dirty = true;
        grabNow();
    }

    // One still of the lock screen now, and the next round after a pause.
    void takeStill() {
        if (!owner.showsLockScreen()) return;
        const auto started = owner.queue_->now();
        // The empty area and size ask for the chosen monitor at its own size, bounded by the
        // request's limit.
        auto still = screenshot({{}, {}, request.showsCursor, request.maxPixels});
        // The flag may have dropped while the screenshot was taken.
        if (still && owner.showsLockScreen()) owner.deliver(std::move(still));
        // The next round is scheduled even when this still failed, so one refusal does not end the
        // series; the check at the top ends it once the lock screen is gone.
        stillsTimer = after(waitBeforeNextStill(started, owner.queue_->now()), &Work::takeStill);
    }

    // The last picture once more, a few times after the screen went still.
    void scheduleRefresh() {
        refreshTimer.cancel();
        if (const auto wait = ladder.nextWait()) refreshTimer = after(*wait, &Work::refresh);
    }

    void refresh() {
        // With a change pending the coming grab delivers a newer picture and restarts the repeats
        // itself.
        if (!running() || dirty || owner.showsLockScreen()) return;
        auto last = owner.lastPicture();
        if (!last) return;
        // Must come before scheduleRefresh(), which asks the ladder for the step after this one;
        // no further wait ends the repeats.
        ladder.stepped();
        owner.deliver(std::move(last));
        scheduleRefresh();
    }

    void setExcluded(std::set<std::uint32_t> excluded) {
        // Nothing to do while stopped: the owner already holds the new set, and start() reads it
        // from there.
        if (!running()) return;
        try {
            if (excluded.empty()) {
                composer.reset();
            } else if (composer) {
                composer->setExcluded(std::move(excluded));
            } else {
                composer = std::make_unique<X11WindowComposer>(*connection, std::move(excluded));
            }
            connection->flush();
        } catch (const X11Error& error) {
            if (error.code == X11Error::Code::connectionLost) {
                lost();
                return;
            }
            // Without a composer, grabs read the root window directly and the capture goes on.
            composer.reset();
            Log::engine("Screen capture cannot leave windows out: " + error.description());
        }
        // A new set shows a new picture.
        dirty = true;
        wake();
    }

    void lockScreenShown(bool shows) {
        stillsTimer.cancel();
        if (shows) {
            takeStill();
            return;
        }
        // Live pictures come back with the screen as it is now.
        if (!running()) return;
        markAllDirty();
        wake();
    }

    void lost() { endWith(CaptureResult::reinit()); }

    // Tears down before reporting, so the handler finds the capture stopped and may ask for a new
    // start.
    void endWith(const CaptureResult& result) {
        teardown();
        owner.reportEnded(result);
    }

    // The picture stays empty when the reader throws, which is how callers learn that nothing
    // could be read.
    std::shared_ptr<const PixelBuffer> screenshot(const StillRequest& still) {
        std::shared_ptr<const PixelBuffer> picture;
        withReader([&](XcbConnection& c, X11ScreenGrabber& reader, X11WindowComposer* composing) {
            picture = takeX11Still(c, reader, composing, still, owner.displayID());
        });
        return picture;
    }

    std::vector<DisplayStill> previews(std::int64_t pixels) {
        std::vector<DisplayStill> made;
        withReader([&](XcbConnection& c, X11ScreenGrabber& reader, X11WindowComposer* composing) {
            made = takeX11Previews(c, reader, composing, pixels);
        });
        return made;
    }

    // Runs `work` with the running capture's reader, or with one of its own
    // while capture is stopped.
    void withReader(const std::function<void(XcbConnection&, X11ScreenGrabber&, X11WindowComposer*)>& work) {
        // Locals are destroyed in reverse order, so the composer and grabber go before the
        // connection they use.
        std::unique_ptr<XcbConnection> own;
        XcbConnection* c = connection.get();
        std::unique_ptr<X11ScreenGrabber> ownGrabber;
        X11ScreenGrabber* reader = grabber.get();
        std::unique_ptr<X11WindowComposer> ownComposer;
        X11WindowComposer* composing = composer.get();
        try {
            if (!c) {
                own = XcbConnection::open(owner.options_.display);
                c = own.get();
                ownGrabber = std::make_unique<X11ScreenGrabber>(*c);
                reader = ownGrabber.get();
                if (auto excluded = owner.excludedIDs(); !excluded.empty()) {
                    ownComposer = std::make_unique<X11WindowComposer>(*c, std::move(excluded));
                    composing = ownComposer.get();
                }
            }
            work(*c, *reader, composing);
        } catch (const X11Error& error) {
            // Losing a connection opened just for this call concerns nobody else; losing the
            // running capture's ends that capture.
            if (error.code == X11Error::Code::connectionLost && connection) lost();
        }
    }
};

// The queued tasks rely on shared_from_this() and weak_from_this(), which work only once a
// shared_ptr owns the object.
std::shared_ptr<X11ScreenCapture> X11ScreenCapture::make(std::optional<std::uint32_t> displayID, Options options) {
    return std::shared_ptr<X11ScreenCapture>(new X11ScreenCapture(displayID, std::move(options)));
}

X11ScreenCapture::X11ScreenCapture(std::optional<std::uint32_t> displayID, Options options)
    : options_(std::move(options)),
      queue_(std::make_shared<SerialQueue>("velmora.capture.video")),
      displayID_(displayID),
      work_(std::make_unique<Work>(*this)) {}

X11ScreenCapture::~X11ScreenCapture() {
    // The connection and its watch belong to the queue.
    if (queue_->isCurrent()) {
        work_.reset();
    } else {
        queue_->sync([this] { work_.reset(); });
    }
}

void X11ScreenCapture::setOnPicture(PictureHandler handler) {
    std::lock_guard lock(mutex_);
    onPicture_ = std::move(handler);
}

void X11ScreenCapture::setOnEnded(EndedHandler handler) {
    std::lock_guard lock(mutex_);
    onEnded_ = std::move(handler);
}

std::optional<std::uint32_t> X11ScreenCapture::displayID() const {
    std::lock_guard lock(mutex_);
    return displayID_;
}

void X11ScreenCapture::setDisplayID(std::optional<std::uint32_t> displayID) {
    std::lock_guard lock(mutex_);
    displayID_ = displayID;
}

Rect X11ScreenCapture::displayBounds() const {
    std::lock_guard lock(mutex_);
    return displayBounds_;
}

void X11ScreenCapture::setDisplayBounds(const Rect& bounds) {
    std::lock_guard lock(mutex_);
    displayBounds_ = bounds;
}

std::shared_ptr<const PixelBuffer> X11ScreenCapture::lastPicture() const {
    std::lock_guard lock(mutex_);
    return lastPicture_;
}

bool X11ScreenCapture::showsLockScreen() const {
    std::lock_guard lock(mutex_);
    return showsLockScreen_;
}

void X11ScreenCapture::setShowsLockScreen(bool shows) {
    {
        std::lock_guard lock(mutex_);
        // Without this check, a repeated true would take an extra still and restart the pause
        // between stills.
        if (showsLockScreen_ == shows) return;
        showsLockScreen_ = shows;
    }
    queue_->async([weak = weak_from_this(), shows] {
        if (auto self = weak.lock()) self->work_->lockScreenShown(shows);
    });
}

std::set<std::uint32_t> X11ScreenCapture::excludedIDs() const {
    std::lock_guard lock(mutex_);
    return excludedIDs_;
}

void X11ScreenCapture::start(Request request, std::function<void(CaptureResult)> done) {
    // The strong reference keeps the object alive until the result is delivered; done runs on the
    // capture queue.
    queue_->async([self = shared_from_this(), request, done = std::move(done)] {
        auto result = self->work_->start(request);
        if (done) done(std::move(result));
    });
}

void X11ScreenCapture::reconfigure(Request request, std::function<void()> done) {
    queue_->async([self = shared_from_this(), request, done = std::move(done)] {
        self->work_->reconfigure(request);
        if (done) done();
    });
}

void X11ScreenCapture::stop(std::function<void()> done) {
    queue_->async([self = shared_from_this(), done = std::move(done)] {
        self->work_->teardown();
        if (done) done();
    });
}

void X11ScreenCapture::displaysChanged() {
    queue_->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->work_->followDisplays();
    });
}

void X11ScreenCapture::excludeWindows(std::set<std::uint32_t> windowIDs, std::function<void()> done) {
    {
        std::lock_guard lock(mutex_);
        if (windowIDs == excludedIDs_) {
            // Even with nothing to change, done runs on the queue and after earlier tasks, as
            // callers see it otherwise.
            if (done) queue_->async(std::move(done));
            return;
        }
        // Stored before the task is queued, so a start() already waiting in the queue picks up the
        // new set.
        excludedIDs_ = windowIDs;
    }
    queue_->async([self = shared_from_this(), windowIDs = std::move(windowIDs), done = std::move(done)]() mutable {
        self->work_->setExcluded(std::move(windowIDs));
        if (done) done();
    });
}

void X11ScreenCapture::displayPreviews(std::int64_t pixels, std::function<void(std::vector<DisplayStill>)> done) {
    queue_->async([self = shared_from_this(), pixels, done = std::move(done)] {
        auto previews = self->work_->previews(pixels);
        if (done) done(std::move(previews));
    });
}

void X11ScreenCapture::screenshot(StillRequest request,
                                  std::function<void(std::shared_ptr<const PixelBuffer>)> done) {
    queue_->async([self = shared_from_this(), request, done = std::move(done)] {
        auto picture = self->work_->screenshot(request);
        if (done) done(std::move(picture));
    });
}

void X11ScreenCapture::deliver(std::shared_ptr<const PixelBuffer> picture) {
    PictureHandler handler;
    {
        std::lock_guard lock(mutex_);
        // Stored before the handler is called, so a handler that asks for the last picture gets
        // this one.
        lastPicture_ = picture;
        handler = onPicture_;
    }
    // Called outside the mutex, so the handler can use the accessors that lock it. The time is
    // that of delivery, so a repeated picture carries a fresh one.
    if (handler) handler(std::move(picture), static_cast<std::int64_t>(VelClock::nowMicros()));
}

void X11ScreenCapture::reportEnded(const CaptureResult& result) {
    EndedHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = onEnded_;
    }
    if (handler) handler(result);
}

}  // namespace vel
