// Every display in one picture, previews and stills, on Xorg with the dummy
// driver's two displays side by side.

#include "host/media/ScreenCaptureSource.hpp"
#include "kit/protocol/messages/DisplayDescriptor.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XorgDummyServer.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>

namespace vel {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t red = 0xd02020;
constexpr std::uint32_t blue = 0x2040c0;

std::uint32_t rgbAt(const PixelBuffer& picture, int x, int y) {
    const auto* p = picture.data(0) + std::ptrdiff_t(y) * picture.bytesPerRow(0) + x * 4;
    return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// Scaling may move a channel by a step or two.
bool near(std::uint32_t seen, std::uint32_t rgb) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int(seen >> shift & 0xff) - int(rgb >> shift & 0xff)) > 3) return false;
    }
    return true;
}

struct AllDisplays : ::testing::Test {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<const PixelBuffer>> pictures;

    std::shared_ptr<ScreenCaptureSource> open(const std::string& display) {
        client = std::make_unique<testing::X11TestClient>(display);
        // The left display red, the right one blue.
        client->showWindow(0, 0, 1280, 800, red, true);
        client->showWindow(1280, 0, 1280, 720, blue, true);
        auto source = ScreenCaptureSource::make(DisplayDescriptor::allDisplays, {display});
        source->setOnVideo([this](std::shared_ptr<const PixelBuffer> picture, std::int64_t) {
            std::lock_guard lock(mutex);
            pictures.push_back(std::move(picture));
            changed.notify_all();
        });
        return source;
    }
    std::shared_ptr<const PixelBuffer> next(std::size_t after, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, timeout, [&] { return pictures.size() > after; })) return nullptr;
        return pictures[after];
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return pictures.size();
    }
    static void stop(ScreenCaptureSource& source) {
        std::promise<void> done;
        source.stop([&] { done.set_value(); });
        done.get_future().wait();
    }

    std::unique_ptr<testing::X11TestClient> client;
};

TEST_F(AllDisplays, ShowsEachDisplayInItsPlaceOnBlack) {
    VELMORA_START_XORG_DUMMY(server, {{1280, 800}, {1280, 720}});
    auto source = open(server->display());
    std::promise<std::optional<CaptureError>> started;
    source->start(30, false, false, {3840, 2160}, [&](auto failure) { started.set_value(failure); });
    ASSERT_FALSE(started.get_future().get());
    const auto picture = next(0);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->format(), PixelFormat::bgra);
    EXPECT_EQ(picture->width(), 2560);
    EXPECT_EQ(picture->height(), 800);
    EXPECT_EQ(source->displayBounds(), (Rect{0, 0, 2560, 800}));
    EXPECT_EQ(rgbAt(*picture, 640, 400), red);
    EXPECT_EQ(rgbAt(*picture, 1920, 360), blue);
    EXPECT_EQ(rgbAt(*picture, 1920, 780), 0u);  // below the shorter display
    stop(*source);
}

TEST_F(AllDisplays, PreviewsAndStillsShowOneDisplayEach) {
    VELMORA_START_XORG_DUMMY(server, {{1280, 800}, {1280, 720}});
    auto source = open(server->display());
    std::promise<std::vector<DisplayStill>> made;
    source->displayPreviews(480, [&](std::vector<DisplayStill> previews) { made.set_value(std::move(previews)); });
    const auto previews = made.get_future().get();
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(previews[0].image->width(), 480);
    EXPECT_EQ(previews[0].image->height(), 300);
    EXPECT_EQ(previews[1].image->height(), 270);
    EXPECT_TRUE(near(rgbAt(*previews[0].image, 240, 150), red));
    EXPECT_TRUE(near(rgbAt(*previews[1].image, 240, 135), blue));
    EXPECT_NE(previews[0].displayID, previews[1].displayID);

    // The lock screen in all-displays mode: stills of the main display only,
    // at the size of the first request (1280 × 800), before any start.
    source->setShowsLockScreen(true);
    const auto still = next(0);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->width(), 1280);
    EXPECT_EQ(still->height(), 800);
    EXPECT_TRUE(near(rgbAt(*still, 1270, 400), red));
    source->setShowsLockScreen(false);
    // None after the flag dropped: the loop is gone once the source's queue
    // has run the change, which a preview round trip proves.
    std::promise<void> flushed;
    source->displayPreviews(16, [&](auto) { flushed.set_value(); });
    flushed.get_future().wait();
    const auto seen = count();
    std::promise<void> again;
    source->displayPreviews(16, [&](auto) { again.set_value(); });
    again.get_future().wait();
    EXPECT_EQ(count(), seen);
}

}  // namespace
}  // namespace vel
