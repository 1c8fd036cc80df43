/*
 * Checks how an X cursor becomes a CursorShape with a PNG inside, first from a hand-made
 * CursorImage and then through a watcher on a private X server. The client sets the root cursor,
 * the watcher's callback pushes what it sees into Reports, and the test waits there for a given
 * number of shapes. Pictures are judged after decodePng has turned them back into pixels, so the
 * tests do not depend on how the PNG was compressed.
 */
#include "host/media/CursorShapeImage.hpp"
#include "host/media/CursorShapeWatcher.hpp"

#include "tests/support/X11TestClient.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <png.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vel {
namespace {

using namespace std::chrono_literals;

struct DecodedPng {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // straight alpha
};

// Uses libpng's simplified API in its fixed order: the begin call fills in the size, the format is
// chosen next, and only then is PNG_IMAGE_SIZE right for the buffer. A failure in either call
// gives nullopt.
std::optional<DecodedPng> decodePng(const Bytes& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    DecodedPng out{int(image.width), int(image.height), std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return std::nullopt;
    return out;
}

// The PNG has twice the pixels each way, while size and hotspot stay in cursor units: 2×1 becomes
// 4×2 pixels but is still reported as 2×1. Red comes back as 0x80 * 255 / 0x80 = 255 with its
// alpha unchanged.
TEST(CursorShapeImage, DoublesThePictureAndTakesTheAlphaOutOfTheColours) {
    CursorImage image;
    image.width = 2;
    image.height = 1;
    image.xhot = 1;
    // Half-transparent red (premultiplied 0x80 of 0xff) and opaque blue.
    image.argb = {0x80800000u, 0xff0000ffu};
    const auto shape = cursorShapeFromImage(image);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->size, (Size{2, 1}));
    EXPECT_EQ(shape->hotspot, (Point{1, 0}));
    const auto png = decodePng(shape->png);
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width, 4);
    ASSERT_EQ(png->height, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Four bytes a pixel, four pixels a row: (x 2, y 1) starts at byte (1 * 4 + 2) * 4 =
            // 24.
            const auto* p = &png->rgba[std::size_t(y * 4 + x) * 4];
            const bool red = x < 2;
            EXPECT_EQ(p[0], red ? 255 : 0);
            EXPECT_EQ(p[2], red ? 0 : 255);
            EXPECT_EQ(p[3], red ? 0x80 : 0xff);
        }
    }
    // An image without width or height gives no shape.
    EXPECT_FALSE(cursorShapeFromImage(CursorImage{}));
}

struct Reports {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<CursorShape> shapes;

    void push(CursorShape shape) {
        std::lock_guard lock(mutex);
        shapes.push_back(std::move(shape));
        changed.notify_all();
    }
    // Passes at once if enough shapes came before the call, so a report that beats the test thread
    // is not lost.
    bool waitForCount(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return shapes.size() >= count; });
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return shapes.size();
    }
    // Hands out a copy, because a later push may move the vector's storage.
    CursorShape at(std::size_t i) {
        std::lock_guard lock(mutex);
        return shapes.at(i);
    }
};

TEST(CursorShapeWatcher, ReportsEachNewShapeOnceAndAgainAfterARestart) {
    VELMORA_START_XVFB(server, {640, 480, false});
    testing::X11TestClient client(server->display());
    // A 16×20 arrow-ish picture: opaque white with a half-transparent black edge.
    std::vector<std::uint32_t> pixels(16 * 20, 0xffffffffu);
    for (int x = 0; x < 16; ++x) pixels[std::size_t(x)] = 0x80000000u;
    client.setRootCursor(16, 20, 4, 4, pixels);

    Reports reports;
    auto watcher = CursorShapeWatcher::make({server->display()});
    watcher->setOnChange([&](CursorShape shape) { reports.push(std::move(shape)); });
    watcher->start();
    ASSERT_TRUE(reports.waitForCount(1));
    const auto first = reports.at(0);
    EXPECT_EQ(first.hotspot, (Point{4, 4}));
    EXPECT_EQ(first.size, (Size{16, 20}));
    const auto png = decodePng(first.png);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 32);
    EXPECT_EQ(png->height, 40);
    EXPECT_EQ(png->rgba[3], 0x80);                    // the edge keeps its alpha…
    EXPECT_EQ(png->rgba[0], 0);                       // …and its colour
    // Pixel (10, 10) of the doubled picture comes from (5, 5) of the cursor, well below the edge
    // row.
    EXPECT_EQ(png->rgba[(10 * 32 + 10) * 4 + 0], 255);  // the body is white
    EXPECT_EQ(png->rgba[(10 * 32 + 10) * 4 + 3], 255);

    // The same picture again is no news; a new hot spot is.
    client.setRootCursor(16, 20, 4, 4, pixels);
    client.setRootCursor(16, 20, 2, 3, pixels);
    ASSERT_TRUE(reports.waitForCount(2));
    // Had the repeated picture been reported, it would sit at index 1 with the hot spot (4, 4).
    EXPECT_EQ(reports.at(1).hotspot, (Point{2, 3}));

    // A restart reports the current shape though it did not change.
    watcher->stop();
    watcher->start();
    ASSERT_TRUE(reports.waitForCount(3));
    EXPECT_EQ(reports.at(2), reports.at(1));

    // Hidden by the host, the pointer's shape still reaches the phone.
    client.hidePointer();
    std::vector<std::uint32_t> other(8 * 8, 0xff00ff00u);
    client.setRootCursor(8, 8, 0, 0, other);
    ASSERT_TRUE(reports.waitForCount(4));
    EXPECT_EQ(reports.at(3).size, (Size{8, 8}));
    EXPECT_EQ(reports.count(), 4u);
}

}  // namespace
}  // namespace vel
