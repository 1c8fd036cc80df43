// The media source as a composition: the screen capture's results and the
// sound's life, with fakes of both.

#include "host/media/ScreenCaptureSource.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vel {
namespace {

// A screen capture that answers at once with the result the test sets, and
// ends by itself when told.
struct FakeScreen final : ScreenCapture {
    // Set before a start to choose its outcome; it stays in force for later starts until changed.
    CaptureResult nextStart = CaptureResult::ok();
    EndedHandler onEnded;
    bool running = false;

    void setOnPicture(PictureHandler) override {}
    void setOnEnded(EndedHandler handler) override { onEnded = std::move(handler); }
    std::optional<std::uint32_t> displayID() const override { return std::nullopt; }
    void setDisplayID(std::optional<std::uint32_t>) override {}
    Rect displayBounds() const override { return {}; }
    // Calls done before returning, which Composition::start relies on to read its result without
    // waiting.
    void start(Request, std::function<void(CaptureResult)> done) override {
        running = nextStart.succeeded();
        done(nextStart);
    }
    void reconfigure(Request, std::function<void()> done) override { done(); }
    void stop(std::function<void()> done) override {
        running = false;
        done();
    }
    void displaysChanged() override {}
    std::shared_ptr<const PixelBuffer> lastPicture() const override { return nullptr; }
    bool showsLockScreen() const override { return false; }
    void setShowsLockScreen(bool) override {}
    void excludeWindows(std::set<std::uint32_t>, std::function<void()> done) override { done(); }

    // Plays a capture that ends without a stop call. The handler must have been set by then, as
    // calling an empty std::function throws.
    void end(const CaptureResult& result) {
        running = false;
        onEnded(result);
    }
};

// Counts itself in and out of a counter it does not own, so the tests can tell how many sounds
// exist at any moment. The counter must outlive the sound.
struct Sound final : SoundCapture {
    explicit Sound(int& alive) : alive(alive) { ++alive; }
    ~Sound() override { --alive; }
    int& alive;
};

struct Composition {
    std::shared_ptr<FakeScreen> screen = std::make_shared<FakeScreen>();
    // Declared before the source, so it is destroyed after it: a sound that dies with the source
    // can still count itself out.
    int soundsAlive = 0;
    std::shared_ptr<ScreenCaptureSource> source =
        ScreenCaptureSource::make(screen, nullptr, [this](SoundCapture::SoundHandler, SoundCapture::FailureHandler) {
            return std::make_unique<Sound>(soundsAlive);
        });
    // One entry for each call of the stopped handler; nullopt would mean an end without an error.
    std::vector<std::optional<CaptureError>> stopped;

    Composition() {
        source->setOnStopped([this](std::optional<CaptureError> error) { stopped.push_back(std::move(error)); });
    }
    // Returns nullopt on success. The callback writes to a local by reference, which works because
    // the fake screen answers within the call.
    std::optional<CaptureError> start(bool audio) {
        std::optional<CaptureError> failure;
        source->start(60, false, audio, {1280, 800}, [&](std::optional<CaptureError> f) { failure = std::move(f); });
        return failure;
    }
};

// Follows the count of living sounds through starts, a stop, an end from the screen's side and a
// refused start.
TEST(ScreenCaptureComposition, TheSoundRunsOnlyWhileThePicturesDo) {
    Composition c;
    EXPECT_FALSE(c.start(false));
    EXPECT_EQ(c.soundsAlive, 0) << "not asked for";
    EXPECT_FALSE(c.start(true));
    EXPECT_FALSE(c.start(true));
    // Two starts with sound in a row leave one alive, not two, so the earlier one must have been
    // released.
    EXPECT_EQ(c.soundsAlive, 1) << "a start begins the sound afresh";
    // A stop without a completion handler is allowed.
    c.source->stop(nullptr);
    EXPECT_EQ(c.soundsAlive, 0);

    EXPECT_FALSE(c.start(true));
    c.screen->end(CaptureResult::reinit());
    EXPECT_EQ(c.soundsAlive, 0) << "a capture that ended by itself takes its sound along";
    ASSERT_EQ(c.stopped.size(), 1u);

    EXPECT_FALSE(c.start(true));
    c.screen->nextStart = CaptureResult::waitForDisplay();
    // A sound is still alive from the start just before, so the refused start has to remove that
    // one too, not merely avoid making another.
    EXPECT_TRUE(c.start(true));
    EXPECT_EQ(c.soundsAlive, 0) << "no sound without pictures";
}

TEST(ScreenCaptureComposition, EachResultBecomesTheErrorTheSessionActsOn) {
    // Pairs a result from the screen with the code and text that the source must report for it.
    struct Case {
        CaptureResult result;
        CaptureError::Code code;
        const char* description;
    };
    const std::vector<Case> cases{
        {CaptureResult::waitForDisplay(), CaptureError::Code::noDisplay, "No display to share"},
        {CaptureResult::reinit(), CaptureError::Code::capture, "X display connection lost"},
        {CaptureResult::error("the screen could not be read (x)"), CaptureError::Code::capture,
         "the screen could not be read (x)"},
    };
    // Each result is tried on both paths, as the answer to a start and as the end of a running
    // capture, and must give the same error. A fresh Composition for each keeps the stopped lists
    // apart.
    for (const auto& c : cases) {
        Composition started;
        started.screen->nextStart = c.result;
        const auto failure = started.start(false);
        ASSERT_TRUE(failure) << c.description;
        EXPECT_EQ(failure->code, c.code) << c.description;
        EXPECT_EQ(failure->description(), c.description);

        Composition ended;
        EXPECT_FALSE(ended.start(false));
        ended.screen->end(c.result);
        ASSERT_EQ(ended.stopped.size(), 1u);
        ASSERT_TRUE(ended.stopped[0]);
        EXPECT_EQ(ended.stopped[0]->code, c.code) << c.description;
        EXPECT_EQ(ended.stopped[0]->description(), c.description);
    }
}

}  // namespace
}  // namespace vel
