/*
 * Covers the measuring parts of the cover test without a display: waiting for frames, comparing
 * images, planning pointer moves, wording the report and converting captured buffers. Time comes
 * from a ManualQueue, so waits and glides run at once and their moments can be checked exactly.
 * Images are small and of one colour, which lets the expected averages be worked out by hand.
 */
#include "host/diagnostics/cover/CoverTestImages.hpp"
#include "host/diagnostics/cover/CoverTestLines.hpp"
#include "host/diagnostics/cover/FrameGrab.hpp"
#include "host/diagnostics/cover/PictureImage.hpp"
#include "host/diagnostics/cover/PointerGlide.hpp"
#include "kit/base/ManualQueue.hpp"

#include <gtest/gtest.h>

#include <cstring>

using namespace vel;

namespace {

QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

}  // namespace

// Frames appear at given virtual times; the wait reads whatever is newest.
TEST(CoverTestFrames, waitForFrameSkipsTheNextFrameWhilePollingButTakesItAtTheLastRead) {
    // With a frame already seen, the one right after it is passed over while polling, and taken
    // only when the wait runs out at 3 s. After 5, frame 6 is therefore answered at 3.0, but frame
    // 7, arriving at 0.45, at 0.5. After 0 there is no such skip: frame 1 arrives at 0.25 and is
    // answered at 0.3.
    struct Case {
        const char* name;
        int after;
        std::vector<std::pair<double, int>> arrivals;  // (seconds, frame number)
        std::optional<int> expected;
        double answeredBy;
    };
    const std::vector<Case> cases{
        {"after 0 the first frame", 0, {{0.25, 1}}, 1, 0.3},
        {"after 5 frame 6 waits for the last read", 5, {{0.0, 6}}, 6, 3.0},
        {"after 5 frame 7 is taken while polling", 5, {{0.0, 6}, {0.45, 7}}, 7, 0.5},
        {"nothing at all", 0, {}, std::nullopt, 3.0},
        {"only an old frame", 5, {{0.0, 5}}, std::nullopt, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualQueue queue;
        const auto start = queue.now();
        // A later entry overwrites an earlier one, so arrivals must be listed in order of time for
        // the result to be the newest.
        const auto latest = [&]() -> std::optional<GrabbedFrame> {
            std::optional<GrabbedFrame> newest;
            for (const auto& [at, number] : c.arrivals)
                if (queue.now() - start >= seconds(at)) newest = GrabbedFrame{number, {}};
            return newest;
        };
        bool answered = false;
        std::optional<GrabbedFrame> got;
        Duration answeredAfter{};
        waitForFrame(c.after, latest, queue, [&](std::optional<GrabbedFrame> frame) {
            answered = true;
            got = std::move(frame);
            answeredAfter = queue.now() - start;
        });
        // Well past the 3 s limit, so a case without a usable frame must have answered with
        // nothing by now.
        queue.advance(seconds(10));
        ASSERT_TRUE(answered);
        EXPECT_EQ(got ? std::optional<int>(got->number) : std::nullopt, c.expected);
        EXPECT_NEAR(toSeconds(answeredAfter), c.answeredBy, 0.001);
    }
}

TEST(CoverTestFrames, aGrabNumbersItsFramesFromOne) {
    FrameGrab grab;
    EXPECT_FALSE(grab.latest());
    grab.accept(filled(2, 2, Qt::black));
    grab.accept(filled(2, 2, Qt::white));
    ASSERT_TRUE(grab.latest());
    // Two frames went in and the white one comes out, so a frame that was never read is replaced
    // but still counted.
    EXPECT_EQ(grab.latest()->number, 2);
    EXPECT_EQ(brightness(grab.latest()->image), 255);
}

TEST(CoverTestImages, brightnessAndDifferences) {
    EXPECT_EQ(brightness(filled(4, 3, Qt::black)), 0);
    EXPECT_EQ(brightness(filled(4, 3, Qt::white)), 255);
    // An empty image has no average; -1 keeps it apart from black, which is 0.
    EXPECT_EQ(brightness(QImage()), -1);
    QImage half = filled(2, 1, Qt::black);
    half.setPixelColor(1, 0, QColor(255, 255, 255));
    // One black and one white pixel average 127.5, which is cut down and not rounded up.
    EXPECT_EQ(brightness(half), 127);

    EXPECT_EQ(meanDifference(filled(4, 4, Qt::black), filled(4, 3, Qt::black)), -1);
    // Both images hold 16 pixels, so this fails if just the amount of data is compared and not
    // width and height.
    EXPECT_EQ(meanDifference(filled(4, 4, Qt::black), filled(2, 8, Qt::black)), -1);
    EXPECT_EQ(meanDifference(QImage(), QImage()), -1);
    // Opaque pixels 3 apart in R, G and B (alpha equal): 9 over 4 bytes is 2,
    // not the pointer; 4 apart: 3, the pointer.
    const auto grey = [](int v) { return filled(6, 6, QColor(v, v, v)); };
    EXPECT_EQ(meanDifference(grey(100), grey(103)), 2);
    EXPECT_FALSE(pointerShows(meanDifference(grey(100), grey(103))));
    EXPECT_EQ(meanDifference(grey(100), grey(104)), 3);
    EXPECT_TRUE(pointerShows(meanDifference(grey(100), grey(104))));
    // The -1 for images that can't be compared must not pass for a visible pointer.
    EXPECT_FALSE(pointerShows(-1));

    // The numbers behind these two lines are three times the grey level; the limit lies between
    // them.
    EXPECT_FALSE(isBrightLook(grey(40)));  // 120
    EXPECT_TRUE(isBrightLook(grey(41)));   // 123
    // The format stores no alpha of its own, so the fourth byte has to come out as opaque.
    EXPECT_EQ(rgbaBytes(filled(1, 1, QColor(1, 2, 3))), (std::vector<std::uint8_t>{1, 2, 3, 255}));
}

// The square is 24 wide and starts 4 left of and above the pointer: (100, 50) gives (96, 46). At
// the edges it is shifted, not shrunk: at (1280, 800) it starts at 1280 - 24 = 1256 and 800 - 24 =
// 776.
TEST(CoverTestImages, thePointerSquareStaysOnTheDisplay) {
    const Size display{1280, 800};
    EXPECT_EQ(pointerSquare({0, 0}, display), (Rect{0, 0, 24, 24}));
    EXPECT_EQ(pointerSquare({1280, 800}, display), (Rect{1256, 776, 24, 24}));
    EXPECT_EQ(pointerSquare({100, 50}, display), (Rect{96, 46, 24, 24}));
}

// A glide has 8 equal steps and leaves out its starting point. The person's covers (120, 80), so a
// step is (15, 10) and the first stop is (115, 110). It hands back the old start, so the phone's
// glide sets out from (100, 100) and not from (220, 180): its step is (-12.5, -7.5), and its own
// target becomes the next start.
TEST(CoverTestGlide, aPersonsGlideLeavesTheStoredStartAndThePhonesFollowsFromIt) {
    const Point stored{100, 100};
    const auto person = planGlide(false, stored, {220, 180});
    EXPECT_EQ(person.startAfter, stored);
    ASSERT_EQ(person.steps.size(), 8u);
    EXPECT_EQ(person.steps.front(), (Point{115, 110}));
    EXPECT_EQ(person.steps.back(), (Point{220, 180}));

    const auto phone = planGlide(true, person.startAfter, {0, 40});
    EXPECT_EQ(phone.steps.front(), (Point{87.5, 92.5}));
    EXPECT_EQ(phone.startAfter, (Point{0, 40}));

    ManualQueue queue;
    std::vector<std::pair<double, Point>> moves;
    bool done = false;
    const auto start = queue.now();
    runGlide(phone, queue, [&](Point p) { moves.emplace_back(toSeconds(queue.now() - start), p); },
             [&] { done = true; });
    // Steps 12 ms apart put the eighth move at 7 x 12 = 84 ms and the end at 8 x 12 = 96 ms.
    // Stopping at 95 ms and then adding 1 ms shows that the end waits one more step after the last
    // move.
    queue.advance(seconds(0.095));
    EXPECT_EQ(moves.size(), 8u);
    EXPECT_FALSE(done);
    queue.advance(seconds(0.001));
    EXPECT_TRUE(done);
    EXPECT_NEAR(moves.back().first, 0.084, 0.0005);
    EXPECT_EQ(moves.back().second, (Point{0, 40}));
}

// Pins the exact wording, in which upper-case words mark an outcome that was not wanted, so a bad
// result stands out among the good ones.
TEST(CoverTestLines, linesSayWhatWasMeasured) {
    namespace lines = coverTestLines;
    // Some results are derived from the arguments. Two spots that still show the pointer leave 6 -
    // 2 = 4 hidden, and 324.6 is printed as 324. A pointer at (700, 481) instead of (700, 480)
    // still counts as having got there, so one pixel of error is tolerated.
    const std::vector<std::pair<std::string, std::string>> cases{
        {lines::coverWindows(2, 0), "cover windows: 2, found by the X11 capture: 0"},
        {lines::brightness(180, 0), "brightness: phone 180, desk 0 (the desk should be dark)"},
        {lines::runningStream(12, std::nullopt),
         "running stream: brightness 12 before it learns of the cover, no new frame after"},
        {lines::runningStream(0, 180), "running stream: brightness 0 before it learns of the cover, 180 after"},
        {lines::pointer(5, {{384, 324.6}, {1536, 324}}),
         "pointer: in the picture before hiding; hidden at 4 of 6 spots, showing at (384,324) (1536,324)"},
        {lines::pointer(2, {}), "pointer: NOT in the picture before hiding; hidden at 6 of 6 spots"},
        {lines::watchOn(false), "watch on: false"},
        {lines::otherMoves(0, {700, 481}, {700, 480}, 0), "other moves: 0 noticed, pointer went there and stayed hidden"},
        {lines::otherMoves(3, {640, 400}, {760, 480.5}, 3),
         "other moves: 3 noticed, pointer is at (640.0, 400.0), not (760.0, 480.5) (HELD BACK) and SHOWED"},
        {lines::phoneMoves(false, {540, 340}, {540, 340}), "phone moves: not counted, pointer went where the phone put it"},
        {lines::phoneMoves(true, {0, 0}, {540, 340}),
         "phone moves: COUNTED as someone at the computer, pointer is at (0.0, 0.0), not (540.0, 340.0)"},
        {lines::spaceSwitch(0), "space switch: the cover stayed up in 32 of 32 looks during a slide to the next space and back"},
        {lines::spaceSwitch(3), "space switch: the cover WAS GONE in 3 of 32 looks during a slide to the next space and back"},
        {lines::prompt(false, false, true, true),
         "prompt: cover stepped aside and pointer showed while it was up; after, cover came back and pointer hid again"},
        {lines::prompt(true, true, false, false),
         "prompt: cover STAYED UP and pointer STAYED HIDDEN while it was up; after, cover DIDN'T COME BACK and pointer "
         "STAYED VISIBLE"},
        {lines::stuckQueue(true, false, 1), "stuck queue: covered before, uncovered by the watchdog, lock keys pressed 1 time(s)"},
        {lines::stuckQueue(false, true, 0),
         "stuck queue: covered NOT EVEN BEFORE, STILL COVERED by the watchdog, lock keys pressed 0 time(s)"},
        {lines::report({"a", "b"}), "a\nb"},
    };
    for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

TEST(CoverTestImages, capturedPicturesOfEitherLayoutReadAsTheirColour) {
    EXPECT_TRUE(imageOf(nullptr).isNull());

    auto bgra = PixelBuffer::make(PixelFormat::bgra, 3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Rows are found through bytesPerRow because a row may be longer than its 3 x 4 = 12
            // bytes of pixels.
            auto* p = bgra->data(0) + y * bgra->bytesPerRow(0) + x * 4;
            // The order is blue, green, red, alpha, so the 0xc0 at index 2 is the red part.
            p[0] = 0x30, p[1] = 0x30, p[2] = 0xc0, p[3] = 0xff;
        }
    // The last pixel of the second row comes out wrong if the conversion ignores the row length.
    EXPECT_EQ(imageOf(bgra.get()).pixelColor(2, 1), QColor(0xc0, 0x30, 0x30));

    // Video-range black and white.
    for (const auto& [luma, expected] : {std::pair{16, 0}, std::pair{235, 255}}) {
        auto nv12 = PixelBuffer::make(PixelFormat::nv12, 4, 2);
        // In video range, luma 16 is black and 235 is white, so they have to be stretched to 0 and
        // 255.
        std::memset(nv12->data(0), luma, std::size_t(nv12->bytesPerRow(0)) * nv12->rows(0));
        // Chroma 128 is neutral, which leaves a pure grey.
        std::memset(nv12->data(1), 128, std::size_t(nv12->bytesPerRow(1)) * nv12->rows(1));
        EXPECT_EQ(brightness(imageOf(nv12.get())), expected);
    }
}
