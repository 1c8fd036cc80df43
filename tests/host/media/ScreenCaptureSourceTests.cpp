/*
 * Runs the capture source against a private Xvfb server and judges the pictures it hands out by
 * size, format and pixel colour. The fixture's open() starts the server, a client that draws
 * coloured windows, and a source whose video callback pushes into Pictures, where the test thread
 * waits. Most checks follow one pattern: note the picture count, change the screen, then wait for
 * a picture after that count, so that an older picture cannot satisfy the check. The start, stop
 * and exclude helpers turn the source's callbacks into blocking calls.
 */
#include "host/media/ScreenCaptureSource.hpp"

#include "kit/base/Log.hpp"
#include "kit/media/CaptureOutputSize.hpp"
#include "platform/capture/PointerHiding.hpp"
#include "platform/capture/X11Stills.hpp"
#include "tests/support/Inbox.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>

namespace vel {
namespace {

using namespace std::chrono_literals;
using testing::X11TestClient;
using testing::XvfbServer;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// One pixel of a picture as RGB (NV12 in BT.601 video range, or BGRA).
Rgb rgbAt(const PixelBuffer& picture, int x, int y) {
    // BGRA keeps blue in the first byte, so the channels are read backwards.
    if (picture.format() == PixelFormat::bgra) {
        const auto* p = picture.data(0) + y * picture.bytesPerRow(0) + x * 4;
        return {p[2], p[1], p[0]};
    }
    const double luma = picture.data(0)[y * picture.bytesPerRow(0) + x];
    // One Cb/Cr pair serves a 2×2 block: pixel (5, 3) reads bytes 4 and 5 of chroma row 1.
    const auto* chroma = picture.data(1) + (y / 2) * picture.bytesPerRow(1) + (x / 2) * 2;
    // Video range puts black at luma 16 and neutral chroma at 128. Luma 126 with neutral chroma
    // gives 1.164 * 110 = 128.04, which is the grey 0x80 in all three channels.
    const double cb = chroma[0] - 128.0, cr = chroma[1] - 128.0, l = 1.164 * (luma - 16);
    const auto clamp = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
    return {clamp(l + 1.596 * cr), clamp(l - 0.392 * cb - 0.813 * cr), clamp(l + 2.017 * cb)};
}

// Each channel may be off by the tolerance, which absorbs the rounding of the colour conversion
// and of scaling.
bool near(const Rgb& seen, std::uint32_t rgb, int tolerance = 3) {
    return std::abs(seen.r - int(rgb >> 16 & 0xff)) <= tolerance && std::abs(seen.g - int(rgb >> 8 & 0xff)) <= tolerance &&
           std::abs(seen.b - int(rgb & 0xff)) <= tolerance;
}

// The pictures a source hands out, waited for from the test thread.
struct Pictures {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<const PixelBuffer>> all;
    // Runs parallel to `all`: the same index is the same picture, and push fills both under one
    // lock.
    std::vector<std::chrono::steady_clock::time_point> arrivals;

    void push(std::shared_ptr<const PixelBuffer> picture) {
        std::lock_guard lock(mutex);
        all.push_back(std::move(picture));
        arrivals.push_back(std::chrono::steady_clock::now());
        changed.notify_all();
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return all.size();
    }
    // Waits for a picture after the first `after` whose pixel at (x, y) is near `rgb`.
    std::shared_ptr<const PixelBuffer> waitForColour(int x, int y, std::uint32_t rgb, std::size_t after = 0,
                                                     std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex);
        std::shared_ptr<const PixelBuffer> found;
        // The predicate runs before the first wait and again after each wake, and looks through
        // everything from `after` on. A picture that came before the call therefore counts, and a
        // timeout returns null.
        changed.wait_for(lock, timeout, [&] {
            for (std::size_t i = after; i < all.size(); ++i) {
                if (near(rgbAt(*all[i], x, y), rgb)) {
                    found = all[i];
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // Waits for a picture after the first `after` that `wanted` accepts.
    bool waitFor(std::size_t after, const std::function<bool(const PixelBuffer&)>& wanted,
                 std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] {
            // The min keeps the start iterator inside the vector when `after` is larger than the
            // number of pictures so far.
            return std::any_of(all.begin() + std::ptrdiff_t(std::min(after, all.size())), all.end(),
                               [&](const auto& picture) { return wanted(*picture); });
        });
    }
    // True when more than `count` pictures came within `timeout`.
    bool moreThan(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        // Returns early when a picture comes, but takes the whole timeout to say no. Checks that
        // nothing arrives therefore use short timeouts and the others long ones.
        return changed.wait_for(lock, timeout, [&] { return all.size() > count; });
    }
};

constexpr std::uint32_t red = 0xd02020;
constexpr std::uint32_t blue = 0x2040c0;
constexpr std::uint32_t green = 0x20c040;
constexpr std::uint32_t grey = 0x808080;

struct ScreenCaptureFixture : ::testing::Test {
    std::unique_ptr<XvfbServer> server;
    std::unique_ptr<X11TestClient> client;
    std::shared_ptr<ScreenCaptureSource> source;
    Pictures pictures;

    // A 1920×1080 screen under a grey desktop window, captured at 1280×720.
    bool open(bool windowManager = false) {
        std::string whyNot;
        server = XvfbServer::start({1920, 1080, windowManager}, &whyNot);
        if (!server) {
            // On CI a missing server is a failure; elsewhere OPEN_OR_SKIP turns the false into a
            // skip.
            if (testing::runsOnCI()) ADD_FAILURE() << "no private X server: " << whyNot;
            return false;
        }
        client = std::make_unique<X11TestClient>(server->display());
        // A window manager stacks the windows it manages below its own,
        // which would be below an unmanaged desktop.
        if (!windowManager) client->showWindow(0, 0, 1920, 1080, grey, true);
        source = ScreenCaptureSource::make(std::nullopt, {server->display()});
        source->setOnVideo([this](std::shared_ptr<const PixelBuffer> picture, std::int64_t) { pictures.push(picture); });
        return true;
    }
    // The pointer flag lives outside the fixture, so it is cleared for the next test. The source
    // is stopped and dropped here, before the members are destroyed, because its video callback
    // writes into `pictures`.
    void TearDown() override {
        setHostHidesPointer(false);
        if (source) stop();
        source.reset();
    }
    std::optional<CaptureError> start(bool showsCursor = false, bool audio = false) {
        std::promise<std::optional<CaptureError>> done;
        // The picture may be at most 1280×800. A 1920×1080 screen is limited by its width, a
        // factor of 2/3, and comes out as 1280×720. The call blocks until the source answers;
        // nullopt means it started.
        source->start(60, showsCursor, audio, {1280, 800}, [&](std::optional<CaptureError> failure) { done.set_value(failure); });
        return done.get_future().get();
    }
    void stop() {
        std::promise<void> done;
        // Waits for the source's completion, so a picture count taken after this helper is meant
        // to be final.
        source->stop([&] { done.set_value(); });
        done.get_future().wait();
    }
    void exclude(std::set<std::uint32_t> ids) {
        std::promise<void> done;
        source->excludeWindows(std::move(ids), [&] { done.set_value(); });
        done.get_future().wait();
    }
    // Screen pixels to picture pixels (1920×1080 → 1280×720).
    static int scaled(int v) { return v * 2 / 3; }
};

// A macro rather than a function because both exits must return from the test body itself. On CI
// open() has already recorded the failure, so a plain return is enough.
#define OPEN_OR_SKIP(...)                                   \
    if (!open(__VA_ARGS__)) {                               \
        if (testing::runsOnCI()) return;                    \
        GTEST_SKIP() << "no private X server";              \
    }

TEST_F(ScreenCaptureFixture, ShowsAWindowsColourAtItsPlaceThenOnlyWhatChanges) {
    OPEN_OR_SKIP();
    const auto window = client->showWindow(300, 150, 600, 450, red, true);
    ASSERT_FALSE(start());

    // Screen point (600, 375) is the middle of the window, which spans 300 to 900 across and 150
    // to 600 down; in the picture it is (400, 250).
    auto first = pictures.waitForColour(scaled(600), scaled(375), red);
    ASSERT_TRUE(first);
    const auto expected = captureOutputSize(1920, 1080, 1280, 800, largestCaptureSide);
    EXPECT_EQ(first->width(), expected.width);
    EXPECT_EQ(first->height(), expected.height);
    EXPECT_EQ(first->format(), PixelFormat::nv12);
    EXPECT_TRUE(near(rgbAt(*first, scaled(100), scaled(100)), grey));
    EXPECT_EQ(source->displayBounds(), (Rect{0, 0, 1920, 1080}));

    // The start's picture and its refreshes, then a still screen sends nothing.
    ASSERT_TRUE(pictures.moreThan(2, 2s));
    // moreThan(2) returned on the third picture, so a count above 3 means that the start sent more
    // refreshes than it should.
    const auto settled = pictures.count();
    EXPECT_LE(settled, 3u);
    EXPECT_FALSE(pictures.moreThan(settled, 300ms));

    client->paint(window, blue);
    EXPECT_TRUE(pictures.waitForColour(scaled(600), scaled(375), blue, settled));
    EXPECT_EQ(source->lastFrame()->width(), expected.width);

    // After stop the last picture stays and nothing more comes.
    stop();
    const auto stopped = pictures.count();
    client->paint(window, green);
    EXPECT_FALSE(pictures.moreThan(stopped, 300ms));
    ASSERT_TRUE(source->lastFrame());
}

TEST_F(ScreenCaptureFixture, DrawsThePointerOnlyWhenAskedAndNeverWhileTheHostHidesIt) {
    OPEN_OR_SKIP();
    // Opaque green, 16×16, with the hot spot in its top left corner: at (900, 600) it covers up to
    // (915, 615). The sampled point (906, 606) lies inside it, clear of the scaled edges.
    client->setRootCursor(16, 16, 0, 0, std::vector<std::uint32_t>(16 * 16, 0xff000000u | green));
    client->movePointer(900, 600);
    const int x = scaled(906), y = scaled(606);

    struct Case {
        bool showsCursor;
        bool hidden;
        std::uint32_t seen;
    };
    // The pointer shows when it is asked for and not hidden; each of the other two cases must
    // leave the grey desktop at that point.
    for (const auto& c : {Case{true, false, green}, Case{false, false, grey}, Case{true, true, grey}}) {
        SCOPED_TRACE(std::to_string(c.showsCursor) + std::to_string(c.hidden));
        setHostHidesPointer(c.hidden);
        // Taken before the start, so that a picture from the previous case, with another colour at
        // the same pixel, is not accepted.
        const auto before = pictures.count();
        ASSERT_FALSE(start(c.showsCursor));
        auto picture = pictures.waitForColour(x, y, c.seen, before);
        EXPECT_TRUE(picture) << "pixel " << rgbAt(*source->lastFrame(), x, y).r << ","
                             << rgbAt(*source->lastFrame(), x, y).g << "," << rgbAt(*source->lastFrame(), x, y).b;
        stop();
    }

    // A moving pointer is followed while it is drawn.
    setHostHidesPointer(false);
    ASSERT_FALSE(start(true));
    ASSERT_TRUE(pictures.waitForColour(x, y, green));
    const auto before = pictures.count();
    client->movePointer(300, 200);
    // The pointer's move is the only change on the screen here, so it alone has to bring the new
    // picture.
    EXPECT_TRUE(pictures.waitForColour(scaled(306), scaled(206), green, before));
}

TEST_F(ScreenCaptureFixture, TheLockScreenShowsStillsInsteadOfLivePictures) {
    OPEN_OR_SKIP();
    const auto window = client->showWindow(300, 150, 600, 450, red, true);
    ASSERT_FALSE(start());
    ASSERT_TRUE(pictures.waitForColour(scaled(600), scaled(375), red));

    // Live pictures (NV12) stop; stills of the screen (BGRA, the stream's
    // size) come instead, at most ten a second.
    source->setShowsLockScreen(true);
    source->setShowsLockScreen(true);  // the same value neither restarts nor stops them
    const auto held = pictures.count();
    client->paint(window, blue);
    // Counted from after the flag was set, and blue was painted later still, so this picture shows
    // the screen as it is under the lock.
    const auto still = pictures.waitForColour(scaled(600), scaled(375), blue, held);
    ASSERT_TRUE(still);
    const auto first = pictures.count();
    // Waits for five pictures beyond `first`, enough to measure their pace.
    ASSERT_TRUE(pictures.moreThan(first + 4, 5s));
    {
        // Stills may go on arriving while the loop reads, and a push could move the vector's
        // storage.
        std::lock_guard lock(pictures.mutex);
        for (std::size_t i = first; i < pictures.all.size(); ++i) {
            EXPECT_EQ(pictures.all[i]->format(), PixelFormat::bgra);
            EXPECT_EQ(pictures.all[i]->width(), 1280);
        }
        // Rounds start 0.1 s apart; a still arrives when its screenshot is
        // done, which takes a few tens of milliseconds at most.
        const auto stills = pictures.all.size() - first + 1;
        // The span starts at the picture just before `first`, hence the + 1 above. Six stills have
        // five gaps, so they must span at least 500 - 60 = 440 ms; the 60 ms allow for a slow
        // first screenshot and a quick last one.
        EXPECT_GE(pictures.arrivals.back() - pictures.arrivals[first - 1], (stills - 1) * 100ms - 60ms);
    }

    // Once the flag drops, live pictures are back and no still follows them.
    source->setShowsLockScreen(false);
    const auto dropped = pictures.count();
    client->paint(window, green);
    ASSERT_TRUE(pictures.waitForColour(scaled(600), scaled(375), green, dropped));
    std::lock_guard lock(pictures.mutex);
    // A still already under way may arrive after the flag drops, so the check begins at the first
    // NV12 picture; from there on a BGRA one is an error.
    const auto live = std::find_if(pictures.all.begin() + std::ptrdiff_t(dropped), pictures.all.end(),
                                   [](const auto& p) { return p->format() == PixelFormat::nv12; });
    ASSERT_NE(live, pictures.all.end());
    EXPECT_TRUE(std::all_of(live, pictures.all.end(), [](const auto& p) { return p->format() == PixelFormat::nv12; }));
}

TEST_F(ScreenCaptureFixture, AnUnknownDisplayIdSharesTheFirstMonitor) {
    OPEN_OR_SKIP();
    // An ID that matches no monitor must not make the start fail; the bounds below show which
    // display was taken instead.
    source->setDisplayID(0x7fff1234);
    ASSERT_FALSE(start());
    EXPECT_TRUE(pictures.waitForColour(scaled(100), scaled(100), grey));
    EXPECT_EQ(source->displayBounds(), (Rect{0, 0, 1920, 1080}));
}

TEST_F(ScreenCaptureFixture, AKilledXServerStopsCaptureOnceWithAReason) {
    OPEN_OR_SKIP();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> stops;
    // The handler is called from outside the test thread, so the list is guarded and waited for
    // like the pictures.
    source->setOnStopped([&](std::optional<CaptureError> error) {
        std::lock_guard lock(mutex);
        stops.push_back(error ? error->description() : "");
        changed.notify_all();
    });
    ASSERT_FALSE(start(true));
    ASSERT_TRUE(pictures.waitForColour(scaled(100), scaled(100), grey));

    // The client goes first, so that it holds no connection to the server when that is killed.
    client.reset();
    server->kill();
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return !stops.empty(); }));
    // Expected to time out: a second report within 300 ms would mean that one loss was announced
    // twice.
    EXPECT_FALSE(changed.wait_for(lock, 300ms, [&] { return stops.size() > 1; }));
    EXPECT_EQ(stops, std::vector<std::string>{"X display connection lost"});
}

// A resolution change under a running capture: the pictures take the new
// size at once, told or not. Untold, the first grab of the old rectangle
// is refused and the capture reads the monitors again instead of freezing.
TEST_F(ScreenCaptureFixture, FollowsTheScreensSizeWhenItChanges) {
    OPEN_OR_SKIP();
    std::atomic<int> stops{0};
    source->setOnStopped([&](std::optional<CaptureError>) { ++stops; });
    const auto window = client->showWindow(100, 100, 400, 300, red, true);
    ASSERT_FALSE(start());
    ASSERT_TRUE(pictures.waitForColour(scaled(300), scaled(250), red));

    // Smaller than the largest picture asked for: captured at its own size.
    ASSERT_TRUE(server->showMode(960, 540));
    auto before = pictures.count();
    client->paint(window, blue);
    // 960×540 fits within 1280×800, so nothing is scaled, and the pixel is read at its screen
    // position (300, 250) without scaled().
    EXPECT_TRUE(pictures.waitFor(before, [](const PixelBuffer& p) {
        return p.width() == 960 && p.height() == 540 && near(rgbAt(p, 300, 250), blue);
    }));
    EXPECT_EQ(source->displayBounds(), (Rect{0, 0, 960, 540}));

    ASSERT_TRUE(server->xrandr({"--output", "screen", "--mode", "1920x1080"}));
    before = pictures.count();
    // The told case: no window is painted after the mode change, and the blue left from before is
    // looked for at its scaled place again.
    source->displaysChanged();
    EXPECT_TRUE(pictures.waitFor(before, [](const PixelBuffer& p) {
        return p.width() == scaled(1920) && near(rgbAt(p, scaled(300), scaled(250)), blue);
    }));
    EXPECT_EQ(source->displayBounds(), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(stops.load(), 0);
}

TEST_F(ScreenCaptureFixture, WithoutASoundServerThePictureStillStartsAndSaysSoOnce) {
    OPEN_OR_SKIP();
    const char* previous = std::getenv("PULSE_SERVER");
    // Copied now, because setenv may invalidate the text that getenv pointed to. Later the pointer
    // serves only to tell an unset variable from an empty one.
    const std::string saved = previous ? previous : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/velmora/native", 1);
    testing::Inbox lines;
    // Keeps just the lines about missing sound, so other logging cannot upset the count below.
    Log::setSink([&](std::string_view, std::string_view line) {
        if (line.starts_with("No sound from this computer")) lines.push(std::string(line));
    });
    // Two starts fail to get sound, yet one line is expected in all. In the second round the wait
    // for a line passes at once, since the first round's line is still in the inbox.
    for (int i = 0; i < 2; ++i) {
        const auto before = pictures.count();
        ASSERT_FALSE(start(false, true));
        EXPECT_TRUE(pictures.moreThan(before, std::chrono::milliseconds(10000)));
        EXPECT_TRUE(lines.waitFor([](const auto& e) { return !e.empty(); }));
        stop();
    }
    // The sink refers to the local inbox, so it has to be removed before the test returns.
    Log::setSink(nullptr);
    const auto said = lines.snapshot();
    ASSERT_EQ(said.size(), 1u);
    // What a person can act on: no server answers.
    EXPECT_EQ(said[0].rfind("No sound from this computer: no sound server (PulseAudio or PipeWire) answers here (", 0), 0u)
        << said[0];
    EXPECT_TRUE(said[0].ends_with("); the picture goes on without it.")) << said[0];
    if (previous) {
        setenv("PULSE_SERVER", saved.c_str(), 1);
    } else {
        unsetenv("PULSE_SERVER");
    }
}

// Opens no server, so it also runs where the other tests are skipped. TearDown then stops a source
// that never started, and that stop must still call back.
TEST_F(ScreenCaptureFixture, WithoutADisplayAStartFailsWithTheReason) {
    source = ScreenCaptureSource::make(std::nullopt, {std::string()});
    const auto failure = start();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description(), "no X display is set");
}

// A black cover over a coloured window, as the host's screen cover is.
void coverCase(ScreenCaptureFixture& f, bool withDesktop) {
    // Both windows are drawn before the start, and the cover spans the whole screen, so black at
    // the window's middle shows that the capture does see the cover until it is excluded.
    const auto window = f.client->showWindow(300, 150, 600, 450, red);
    const auto cover = f.client->showWindow(0, 0, 1920, 1080, 0x000000, true);
    const int x = ScreenCaptureFixture::scaled(600), y = ScreenCaptureFixture::scaled(375);
    ASSERT_FALSE(f.start());
    ASSERT_TRUE(f.pictures.waitForColour(x, y, 0x000000));

    f.exclude({cover});
    ASSERT_TRUE(f.pictures.waitForColour(x, y, red));
    // open() paints the grey desktop only without a window manager, so there is nothing grey to
    // look for otherwise.
    if (withDesktop) {
        // Starts from the latest picture, not after it: the one that showed red may already hold
        // the grey, and a still screen might send no other.
        EXPECT_TRUE(f.pictures.waitForColour(ScreenCaptureFixture::scaled(100), ScreenCaptureFixture::scaled(100), grey,
                                              f.pictures.count() - 1));
    }

    // The root sees no damage under the cover; the window's own damage counts.
    auto before = f.pictures.count();
    f.client->paint(window, blue);
    EXPECT_TRUE(f.pictures.waitForColour(x, y, blue, before));

    before = f.pictures.count();
    // The set replaces the earlier one, so an empty set brings the cover back into the picture.
    f.exclude({});
    EXPECT_TRUE(f.pictures.waitForColour(x, y, 0x000000, before));
}

TEST_F(ScreenCaptureFixture, ExcludedWindowsAreLeftOutOfThePicture) {
    OPEN_OR_SKIP();
    coverCase(*this, true);
}

// The same steps with the windows managed, where a window manager decides the stacking.
TEST_F(ScreenCaptureFixture, ExcludedWindowsAreLeftOutUnderAWindowManager) {
    OPEN_OR_SKIP(true);
    coverCase(*this, false);
}

TEST_F(ScreenCaptureFixture, AScreenshotScalesAnAreaWithoutExcludedWindows) {
    OPEN_OR_SKIP();
    client->showWindow(300, 150, 600, 450, red, true);
    // Covers the left half of the screen, x below 960. Both points sampled below lie under it and
    // would be black if it were not left out.
    const auto cover = client->showWindow(0, 0, 960, 1080, 0x000000, true);
    exclude({cover});
    std::promise<std::shared_ptr<const PixelBuffer>> done;
    // Halves an 800×600 area that begins at (200, 100): picture pixel (20, 20) is screen (200 +
    // 40, 100 + 40), just left of and above the red window. No start comes first, so a screenshot
    // must work without a running capture.
    source->screenshot({Rect{200, 100, 800, 600}, Size{400, 300}, false},
                       [&](std::shared_ptr<const PixelBuffer> picture) { done.set_value(picture); });
    auto picture = done.get_future().get();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 400);
    EXPECT_EQ(picture->height(), 300);
    EXPECT_EQ(picture->format(), PixelFormat::bgra);
    EXPECT_TRUE(near(rgbAt(*picture, 200, 137), red));  // screen (600, 375)
    EXPECT_TRUE(near(rgbAt(*picture, 20, 20), grey));   // screen (240, 140)
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

// The longer side becomes 480, a quarter of 1920, and 1080 / 4 gives 270. Red fills the left half,
// up to 240 in the preview, so x 100 is red and x 380, screen 1520, is desktop.
TEST_F(ScreenCaptureFixture, PreviewsAreOneStillPerDisplayAtTheAskedSide) {
    OPEN_OR_SKIP();
    client->showWindow(0, 0, 960, 1080, red, true);
    std::promise<std::vector<DisplayStill>> done;
    source->displayPreviews(480, [&](std::vector<DisplayStill> stills) { done.set_value(std::move(stills)); });
    const auto stills = done.get_future().get();
    ASSERT_EQ(stills.size(), 1u);
    ASSERT_TRUE(stills[0].image);
    EXPECT_EQ(stills[0].image->width(), 480);
    EXPECT_EQ(stills[0].image->height(), 270);
    EXPECT_TRUE(near(rgbAt(*stills[0].image, 100, 135), red));
    EXPECT_TRUE(near(rgbAt(*stills[0].image, 380, 135), grey));
}

}  // namespace
}  // namespace vel
