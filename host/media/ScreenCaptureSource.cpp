#include "host/media/ScreenCaptureSource.hpp"

#include "host/media/CapturedPicture.hpp"
#include "host/media/DisplayCompositor.hpp"
#include "kit/base/Log.hpp"
#include "kit/media/CaptureOutputSize.hpp"
#include "kit/media/VelClock.hpp"
#include "kit/protocol/messages/DisplayDescriptor.hpp"
#include "platform/audio/PulseAudioCapture.hpp"
#include "platform/capture/PointerHiding.hpp"
#include "platform/capture/X11CursorImage.hpp"
#include "platform/capture/X11ScreenGrabber.hpp"
#include "platform/capture/X11WindowComposer.hpp"
#include "platform/display/X11Monitors.hpp"
#include "platform/x11/XcbEventDispatcher.hpp"
#include "platform/x11/XcbEventWatch.hpp"

#include <xcb/damage.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace vel {

namespace {

// After the last change the same picture goes out again this long after
// the picture of that change: the encoder's rate control spends bits per
// frame, so a still screen's last picture would otherwise stay as coarse as
// the moving ones were. Two refreshes bring text to full sharpness within
// half a second; then nothing more is sent. The first waits long enough for
// a busy encoder to have taken the change's own picture, which a refresh
// arriving earlier would replace.
constexpr std::array<double, 2> refreshDelays{0.15, 0.3};

bool intersects(const Rect& a, const Rect& b) {
    return a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY();
}

// Stills of the lock screen come at most this often, with at least the
// pause between one screenshot's end and the next one's start.
constexpr double stillInterval = 0.1;
constexpr double stillPause = 0.02;

// The monitor a still or a screenshot shows: the chosen one, and the main
// one while every display is shared.
std::optional<X11Monitor> stillMonitor(const std::vector<X11Monitor>& monitors, std::optional<std::uint32_t> wanted) {
    if (wanted == DisplayDescriptor::allDisplays) return mainMonitor(monitors);
    return chooseMonitor(monitors, wanted);
}

void logOnce(bool& told, const std::string& line) {
    if (told) return;
    told = true;
    Log::engine(line);
}

}  // namespace

// Everything that lives on the capture queue.
struct ScreenCaptureSource::Capture {
    explicit Capture(ScreenCaptureSource& owner) : owner(owner) {}
    ~Capture() {
        stillsTimer.cancel();
        teardown();
    }

    ScreenCaptureSource& owner;

    // The running capture.
    std::unique_ptr<XcbConnection> connection;
    XcbEventDispatcher dispatcher;
    std::unique_ptr<XcbEventWatch> watch;
    std::unique_ptr<X11ScreenGrabber> grabber;
    std::unique_ptr<X11WindowComposer> composer;
    std::unique_ptr<PulseAudioCapture> audio;
    xcb_damage_damage_t damage = 0;
    xcb_xfixes_region_t parts = 0;
    X11Monitor monitor;
    // While every display is shared: the parts of the whole picture.
    bool allDisplays = false;
    DisplayCompositor compositor;
    TimerHandle partsTimer;
    bool damagePending = false;
    bool motionSelected = false;

    // The request and the pictures it makes.
    std::int64_t fps = 60;
    bool showsCursor = true;
    Size maxPixels{1280, 800};
    std::unique_ptr<PixelBufferPool> pool;
    std::vector<std::uint8_t> scratch;

    // Pacing.
    bool dirty = false;
    TimePoint nextGrab{};
    TimerHandle grabTimer;
    TimerHandle refreshTimer;
    std::size_t refreshesDone = refreshDelays.size();

    // The lock screen's stills, whether or not capture runs.
    TimerHandle stillsTimer;

    // The monitors the running capture was laid out for.
    std::vector<X11Monitor> laidOut;

    // Said once in the source's life.
    bool toldTransport = false;
    bool toldNoSound = false;

    bool running() const { return connection != nullptr; }

    std::optional<CaptureError> start(std::int64_t newFps, bool newShowsCursor, bool withAudio, Size newMaxPixels) {
        // The owner retries a failed start without stopping first.
        teardown();
        fps = std::max<std::int64_t>(newFps, 1);
        showsCursor = newShowsCursor;
        maxPixels = newMaxPixels;
        try {
            connection = XcbConnection::open(owner.options_.display);
            auto& c = *connection;
            c.requireExtension(X11Extension::damage, 1, 0);
            c.requireExtension(X11Extension::xfixes, 2, 0);
            if (!layOut(withoutMirrors(activeMonitors(c)))) {
                teardown();
                return CaptureError::noDisplay();
            }
            grabber = std::make_unique<X11ScreenGrabber>(c);
            damage = c.generateId();
            xcb_damage_create(c.get(), damage, c.root(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            // A new damage object starts with everything it sees damaged; the
            // first grab shows all of that anyway.
            xcb_damage_subtract(c.get(), damage, XCB_NONE, XCB_NONE);
            parts = c.generateId();
            xcb_xfixes_create_region(c.get(), parts, 0, nullptr);
            xcb_xfixes_select_cursor_input(c.get(), c.root(), XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
            installHandlers();
            if (auto excluded = owner.excludedIDs(); !excluded.empty()) {
                composer = std::make_unique<X11WindowComposer>(c, std::move(excluded));
            }
            selectMotion();
            c.flush();
            std::weak_ptr<ScreenCaptureSource> weak = owner.weak_from_this();
            watch = std::make_unique<XcbEventWatch>(*owner.queue_, c, [weak] {
                if (auto self = weak.lock()) self->capture_->serviceEvents();
            });
            // A start always shows the screen once, still or not.
            grabAndDeliver();
        } catch (const X11Error& error) {
            teardown();
            return CaptureError(CaptureError::Code::capture, error.description());
        }
        if (withAudio) startSound();
        wake();
        return std::nullopt;
    }

    void reconfigure(std::int64_t newFps, bool newShowsCursor, Size newMaxPixels) {
        const bool redraw = newShowsCursor != showsCursor || newMaxPixels != maxPixels;
        fps = std::max<std::int64_t>(newFps, 1);
        showsCursor = newShowsCursor;
        maxPixels = newMaxPixels;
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
        allDisplays = owner.displayID() == DisplayDescriptor::allDisplays && monitors.size() >= 2;
        if (allDisplays) {
            std::vector<Rect> bounds;
            for (const auto& m : monitors) bounds.push_back(m.bounds);
            compositor.setDisplays(std::move(bounds), maxPixels, owner.queue_->now());
            monitor = X11Monitor{DisplayDescriptor::allDisplays, "All Displays", compositor.layout().displayBounds,
                                 false, {}};
        } else {
            const auto chosen = stillMonitor(monitors, owner.displayID());
            if (!chosen) return false;
            monitor = *chosen;
        }
        laidOut = monitors;
        {
            std::lock_guard lock(owner.mutex_);
            owner.displayBounds_ = monitor.bounds;
        }
        makePool();
        return true;
    }

    // The displays changed (a new resolution, a monitor plugged in or out):
    // the next picture shows them as they are now.
    void followDisplays() {
        if (!running()) return;
        try {
            const auto monitors = withoutMirrors(activeMonitors(*connection));
            if (monitors == laidOut) return;
            if (!layOut(monitors)) {
                stopWith(CaptureError::noDisplay());
                return;
            }
        } catch (const X11Error& error) {
            if (error.code == X11Error::Code::connectionLost) lost();
            return;
        }
        markAllDirty();
        grabNow();
    }

    // A refused grab most often means the screen shrank before word of it
    // arrived: the displays are read again. A refusal they do not explain
    // ends the capture, so the engine hears of it and can start it afresh;
    // a picture left frozen would be reported as running.
    void readFailed(const X11Error& failure) {
        try {
            const auto monitors = withoutMirrors(activeMonitors(*connection));
            if (monitors != laidOut && layOut(monitors)) {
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
        stopWith(CaptureError(CaptureError::Code::capture, "the screen could not be read (" + failure.description() + ")"));
    }

    void teardown() {
        grabTimer.cancel();
        partsTimer.cancel();
        refreshTimer.cancel();
        refreshesDone = refreshDelays.size();
        dirty = false;
        damagePending = false;
        motionSelected = false;
        audio.reset();
        watch.reset();
        composer.reset();
        grabber.reset();
        if (connection && !connection->isLost()) {
            if (damage) xcb_damage_destroy(connection->get(), damage);
            if (parts) xcb_xfixes_destroy_region(connection->get(), parts);
            xcb_flush(connection->get());
        }
        damage = 0;
        parts = 0;
        laidOut.clear();
        dispatcher = XcbEventDispatcher();
        connection.reset();
    }

    void startSound() {
        std::weak_ptr<ScreenCaptureSource> weak = owner.weak_from_this();
        audio = std::make_unique<PulseAudioCapture>(
            [weak](PcmBuffer sound) {
                auto self = weak.lock();
                if (!self) return;
                AudioHandler handler;
                {
                    std::lock_guard lock(self->mutex_);
                    handler = self->onAudio_;
                }
                if (handler) handler(std::move(sound));
            },
            [weak](const std::string& description) {
                auto self = weak.lock();
                if (!self) return;
                // Told on PulseAudio's thread: the flag lives on the queue.
                self->queue_->async([weak, description] {
                    if (auto source = weak.lock()) {
                        logOnce(source->capture_->toldNoSound,
                                "No sound from this computer: " + description + "; the picture goes on without it.");
                    }
                });
            });
    }

    // A change that is not the screen's own damage (the pointer, the set
    // of windows left out) may show on every display.
    void markAllDirty() {
        dirty = true;
        if (allDisplays) compositor.damageAll();
    }

    void makePool() {
        if (allDisplays) {
            compositor.setMaxPixels(maxPixels);
            return;
        }
        const Size size = captureOutputSize(monitor.bounds.width, monitor.bounds.height, maxPixels.width,
                                            maxPixels.height, largestSide);
        const int width = static_cast<int>(size.width);
        const int height = static_cast<int>(size.height);
        if (pool && pool->width() == width && pool->height() == height) return;
        pool = PixelBufferPool::make(PixelFormat::nv12, width, height);
    }

    void installHandlers() {
        auto& c = *connection;
        const auto damageEvent = static_cast<std::uint8_t>(c.extension(X11Extension::damage).firstEvent + XCB_DAMAGE_NOTIFY);
        dispatcher.on(damageEvent, [this](const xcb_generic_event_t& event) {
            const auto& notify = reinterpret_cast<const xcb_damage_notify_event_t&>(event);
            if (notify.damage == damage) {
                damagePending = true;
            } else if (composer && composer->handle(event)) {
                markAllDirty();
            }
        });
        const auto cursorEvent =
            static_cast<std::uint8_t>(c.extension(X11Extension::xfixes).firstEvent + XCB_XFIXES_CURSOR_NOTIFY);
        dispatcher.on(cursorEvent, [this](const xcb_generic_event_t&) {
            if (drawsPointer()) markAllDirty();
        });
        for (std::uint8_t type : {XCB_MAP_NOTIFY, XCB_UNMAP_NOTIFY, XCB_CONFIGURE_NOTIFY, XCB_CREATE_NOTIFY,
                                  XCB_DESTROY_NOTIFY, XCB_REPARENT_NOTIFY, XCB_CIRCULATE_NOTIFY}) {
            dispatcher.on(type, [this](const xcb_generic_event_t& event) {
                if (composer && composer->handle(event)) markAllDirty();
            });
        }
        if (const auto& input = c.extension(X11Extension::xinput); input.atLeast(2, 0)) {
            dispatcher.onGeneric(input.majorOpcode, XCB_INPUT_RAW_MOTION, [this](const xcb_generic_event_t&) {
                if (drawsPointer()) markAllDirty();
            });
        }
    }

    bool drawsPointer() const { return showsCursor && !hostHidesPointer(); }

    // Raw motion wakes the queue only while the pointer is part of the picture.
    void selectMotion() {
        auto& c = *connection;
        if (!c.extension(X11Extension::xinput).atLeast(2, 0) || motionSelected == showsCursor) return;
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, showsCursor ? std::uint32_t{XCB_INPUT_XI_EVENT_MASK_RAW_MOTION} : 0u};
        xcb_input_xi_select_events(c.get(), c.root(), 1, &mask.head);
        motionSelected = showsCursor;
    }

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
        xcb_damage_subtract(c.get(), damage, XCB_NONE, parts);
        auto region = c.reply(xcb_xfixes_fetch_region_reply, xcb_xfixes_fetch_region(c.get(), parts));
        if (!region) {
            markAllDirty();
            return;
        }
        const auto* rectangles = xcb_xfixes_fetch_region_rectangles(region.get());
        const int count = xcb_xfixes_fetch_region_rectangles_length(region.get());
        for (int i = 0; i < count; ++i) {
            const Rect changed{double(rectangles[i].x), double(rectangles[i].y), double(rectangles[i].width),
                               double(rectangles[i].height)};
            if (allDisplays) {
                if (compositor.damage(changed)) dirty = true;
            } else if (intersects(changed, monitor.bounds)) {
                dirty = true;
                return;
            }
        }
    }

    // A grab now, or when the frame interval allows.
    void wake() {
        if (!dirty || !running() || grabTimer.isActive()) return;
        const auto now = owner.queue_->now();
        if (now >= nextGrab) {
            grabNow();
            return;
        }
        std::weak_ptr<ScreenCaptureSource> weak = owner.weak_from_this();
        grabTimer = owner.queue_->after(nextGrab - now, [weak] {
            if (auto self = weak.lock()) self->capture_->grabNow();
        });
    }

    void grabNow() {
        if (!dirty || !running()) return;
        try {
            grabAndDeliver();
        } catch (const X11Error& error) {
            if (error.code == X11Error::Code::connectionLost) {
                lost();
                return;
            }
            readFailed(error);
            if (!running()) return;
        }
        if (dirty) wake();
    }

    // Throws X11Error.
    void grabAndDeliver() {
        dirty = false;
        if (owner.showsLockScreen()) return;
        nextGrab = owner.queue_->now() + seconds(1.0 / static_cast<double>(fps));
        auto picture = grabPicture();
        // Events that came in with the replies never wake the watch.
        dispatcher.dispatchPending(*connection);
        takeDamage();
        if (!picture) return;
        owner.deliver(std::move(picture));
        refreshesDone = 0;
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
        if (drawsPointer()) cursor = fetchCursorImage(c);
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
            std::weak_ptr<ScreenCaptureSource> weak = owner.weak_from_this();
            partsTimer.cancel();
            partsTimer = owner.queue_->after(*until - now, [weak] {
                auto self = weak.lock();
                if (!self) return;
                self->capture_->dirty = true;
                self->capture_->grabNow();
            });
            return nullptr;
        }
        return compositor.composite(now);
    }

    // One still of the lock screen now, and the next round after a pause.
    void takeStill() {
        if (!owner.showsLockScreen()) return;
        const auto started = owner.queue_->now();
        ScreenshotRequest request;
        request.showsCursor = showsCursor;
        request.maxPixels = maxPixels;
        auto still = screenshot(request);
        // The flag may have dropped while the screenshot was taken.
        if (still && owner.showsLockScreen()) owner.deliver(std::move(still));
        const auto now = owner.queue_->now();
        const auto wait = std::max(started + seconds(stillInterval) - now, seconds(stillPause));
        std::weak_ptr<ScreenCaptureSource> weak = owner.weak_from_this();
        stillsTimer = owner.queue_->after(wait, [weak] {
            if (auto self = weak.lock()) self->capture_->takeStill();
        });
    }

    // The last picture once more, a few times after the screen went still.
    void scheduleRefresh() {
        refreshTimer.cancel();
        if (refreshesDone >= refreshDelays.size()) return;
        const double previous = refreshesDone == 0 ? 0 : refreshDelays[refreshesDone - 1];
        std::weak_ptr<ScreenCaptureSource> weak = owner.weak_from_this();
        refreshTimer = owner.queue_->after(seconds(refreshDelays[refreshesDone] - previous), [weak] {
            if (auto self = weak.lock()) self->capture_->refresh();
        });
    }

    void refresh() {
        if (!running() || dirty || owner.showsLockScreen()) return;
        auto last = owner.lastFrame();
        if (!last) return;
        ++refreshesDone;
        owner.deliver(std::move(last));
        scheduleRefresh();
    }

    void setExcluded(std::set<std::uint32_t> excluded) {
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
            composer.reset();
            Log::engine("Screen capture cannot leave windows out: " + error.description());
        }
        // A new set shows a new picture.
        dirty = true;
        wake();
    }

    void lost() { stopWith(CaptureError(CaptureError::Code::capture, "X display connection lost")); }

    void stopWith(const CaptureError& error) {
        teardown();
        owner.reportStopped(error);
    }

    // The active monitors, on the running connection or a short one of
    // their own; none when the display cannot be reached.
    std::vector<X11Monitor> monitors() {
        try {
            if (connection) return activeMonitors(*connection);
            auto own = XcbConnection::open(owner.options_.display);
            return activeMonitors(*own);
        } catch (const X11Error& error) {
            if (error.code == X11Error::Code::connectionLost && connection) lost();
            return {};
        }
    }

    std::shared_ptr<const PixelBuffer> screenshot(const ScreenshotRequest& request) {
        std::shared_ptr<const PixelBuffer> picture;
        withReader([&](XcbConnection& c, X11ScreenGrabber& reader, X11WindowComposer* composing) {
            picture = shoot(c, reader, composing, request);
        });
        return picture;
    }

    // One small still per display, one display after the other.
    std::vector<DisplayStill> previews(std::int64_t pixels) {
        std::vector<DisplayStill> made;
        withReader([&](XcbConnection& c, X11ScreenGrabber& reader, X11WindowComposer* composing) {
            for (const auto& m : withoutMirrors(activeMonitors(c))) {
                const auto& b = m.bounds;
                if (!(b.width > 0 && b.height > 0)) continue;
                const double k = double(pixels) / std::max(b.width, b.height);
                // Cut, not rounded, and never below 16.
                const Size size{std::max(16.0, std::trunc(b.width * k)), std::max(16.0, std::trunc(b.height * k))};
                try {
                    if (auto image = shoot(c, reader, composing, {b, size, false})) made.push_back({m.id, image});
                } catch (const X11Error& error) {
                    if (error.code == X11Error::Code::connectionLost) throw;
                }
            }
        });
        return made;
    }

    // Runs `work` with the running capture's reader, or with one of its own
    // while capture is stopped.
    void withReader(const std::function<void(XcbConnection&, X11ScreenGrabber&, X11WindowComposer*)>& work) {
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
            if (error.code == X11Error::Code::connectionLost && connection) lost();
        }
    }

    // Throws X11Error; none when the area cannot be read.
    std::shared_ptr<const PixelBuffer> shoot(XcbConnection& c, X11ScreenGrabber& reader, X11WindowComposer* composing,
                                             const ScreenshotRequest& request) {
        Rect area = request.area;
        if (!(area.width > 0 && area.height > 0)) {
            const auto chosen = stillMonitor(activeMonitors(c), owner.displayID());
            if (!chosen) return nullptr;
            area = chosen->bounds;
        }
        GrabbedImage image = composing ? composing->compose(reader, area)
                                       : reader.grab(c.root(), int(area.x), int(area.y), int(area.width),
                                                     int(area.height));
        if (request.showsCursor && !hostHidesPointer()) {
            if (auto cursor = fetchCursorImage(c)) {
                blendCursor(*cursor, image.data, image.width, image.height, image.bytesPerRow, int(area.x), int(area.y));
            }
        }
        Size size = request.size;
        if (!(size.width >= 1 && size.height >= 1) && request.maxPixels) {
            size = captureOutputSize(area.width, area.height, request.maxPixels->width, request.maxPixels->height,
                                     largestSide);
        }
        const int width = size.width >= 1 ? int(std::lround(size.width)) : image.width;
        const int height = size.height >= 1 ? int(std::lround(size.height)) : image.height;
        auto picture = PixelBuffer::make(PixelFormat::bgra, width, height);
        if (!picture) return nullptr;
        std::vector<std::uint8_t> scaled;
        convertCapturedPixels(image.data, image.width, image.height, image.bytesPerRow, *picture, scaled);
        return picture;
    }
};

std::shared_ptr<ScreenCaptureSource> ScreenCaptureSource::make(std::optional<std::uint32_t> displayID, Options options) {
    return std::shared_ptr<ScreenCaptureSource>(new ScreenCaptureSource(displayID, std::move(options)));
}

ScreenCaptureSource::ScreenCaptureSource(std::optional<std::uint32_t> displayID, Options options)
    : options_(std::move(options)),
      queue_(std::make_shared<SerialQueue>("velmora.capture.video")),
      displayID_(displayID),
      capture_(std::make_unique<Capture>(*this)) {}

ScreenCaptureSource::~ScreenCaptureSource() {
    // The connection and its watch belong to the queue.
    if (queue_->isCurrent()) {
        capture_.reset();
    } else {
        queue_->sync([this] { capture_.reset(); });
    }
}

void ScreenCaptureSource::setOnVideo(VideoHandler handler) {
    std::lock_guard lock(mutex_);
    onVideo_ = std::move(handler);
}

void ScreenCaptureSource::setOnAudio(AudioHandler handler) {
    std::lock_guard lock(mutex_);
    onAudio_ = std::move(handler);
}

void ScreenCaptureSource::setOnStopped(StoppedHandler handler) {
    std::lock_guard lock(mutex_);
    onStopped_ = std::move(handler);
}

std::optional<std::uint32_t> ScreenCaptureSource::displayID() const {
    std::lock_guard lock(mutex_);
    return displayID_;
}

void ScreenCaptureSource::setDisplayID(std::optional<std::uint32_t> displayID) {
    std::lock_guard lock(mutex_);
    displayID_ = displayID;
}

Rect ScreenCaptureSource::displayBounds() const {
    std::lock_guard lock(mutex_);
    return displayBounds_;
}

std::shared_ptr<const PixelBuffer> ScreenCaptureSource::lastFrame() const {
    std::lock_guard lock(mutex_);
    return lastFrame_;
}

bool ScreenCaptureSource::showsLockScreen() const {
    std::lock_guard lock(mutex_);
    return showsLockScreen_;
}

void ScreenCaptureSource::setShowsLockScreen(bool shows) {
    {
        std::lock_guard lock(mutex_);
        if (showsLockScreen_ == shows) return;
        showsLockScreen_ = shows;
    }
    queue_->async([weak = weak_from_this(), shows] {
        auto self = weak.lock();
        if (!self) return;
        auto& capture = *self->capture_;
        capture.stillsTimer.cancel();
        if (shows) {
            capture.takeStill();
            return;
        }
        // Live pictures come back with the screen as it is now.
        if (!capture.running()) return;
        capture.markAllDirty();
        capture.wake();
    });
}

std::set<std::uint32_t> ScreenCaptureSource::excludedIDs() const {
    std::lock_guard lock(mutex_);
    return excludedIDs_;
}

void ScreenCaptureSource::start(std::int64_t fps, bool showsCursor, bool audio, Size maxPixels, StartDone done) {
    queue_->async([self = shared_from_this(), fps, showsCursor, audio, maxPixels, done = std::move(done)] {
        auto failure = self->capture_->start(fps, showsCursor, audio, maxPixels);
        if (done) done(std::move(failure));
    });
}

void ScreenCaptureSource::reconfigure(std::int64_t fps, bool showsCursor, Size maxPixels, std::function<void()> done) {
    queue_->async([self = shared_from_this(), fps, showsCursor, maxPixels, done = std::move(done)] {
        self->capture_->reconfigure(fps, showsCursor, maxPixels);
        if (done) done();
    });
}

void ScreenCaptureSource::stop(std::function<void()> done) {
    queue_->async([self = shared_from_this(), done = std::move(done)] {
        self->capture_->teardown();
        if (done) done();
    });
}

void ScreenCaptureSource::displaysChanged() {
    queue_->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->capture_->followDisplays();
    });
}

void ScreenCaptureSource::excludeWindows(std::set<std::uint32_t> windowIDs, std::function<void()> done) {
    {
        std::lock_guard lock(mutex_);
        if (windowIDs == excludedIDs_) {
            if (done) queue_->async(std::move(done));
            return;
        }
        excludedIDs_ = windowIDs;
    }
    queue_->async([self = shared_from_this(), windowIDs = std::move(windowIDs), done = std::move(done)]() mutable {
        self->capture_->setExcluded(std::move(windowIDs));
        if (done) done();
    });
}

void ScreenCaptureSource::displayPreviews(std::int64_t pixels, std::function<void(std::vector<DisplayStill>)> done) {
    queue_->async([self = shared_from_this(), pixels, done = std::move(done)] {
        auto previews = self->capture_->previews(pixels);
        if (done) done(std::move(previews));
    });
}

void ScreenCaptureSource::screenshot(ScreenshotRequest request,
                                     std::function<void(std::shared_ptr<const PixelBuffer>)> done) {
    queue_->async([self = shared_from_this(), request, done = std::move(done)] {
        auto picture = self->capture_->screenshot(request);
        if (done) done(std::move(picture));
    });
}

void ScreenCaptureSource::deliver(std::shared_ptr<const PixelBuffer> picture) {
    VideoHandler handler;
    {
        std::lock_guard lock(mutex_);
        lastFrame_ = picture;
        handler = onVideo_;
    }
    if (handler) handler(std::move(picture), static_cast<std::int64_t>(VelClock::nowMicros()));
}

void ScreenCaptureSource::reportStopped(const CaptureError& error) {
    StoppedHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = onStopped_;
    }
    if (handler) handler(error);
}

}  // namespace vel
