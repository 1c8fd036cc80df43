// Whole frames against pictures that were looked at once by eye: what the
// pixel checks elsewhere do not name still cannot change unnoticed.
#include "tests/kit/demo/paint/GoldenImage.hpp"
#include "tests/kit/demo/paint/PaintFixture.hpp"

namespace vel::testing {
namespace {

class GoldenFrames : public PaintFixture {
public:
    // Paints at a scale of one to keep the pictures small. EXPECT, not ASSERT, lets a test with
    // two pictures go on to the second when the first fails.
    void expectGolden(const std::string& name) {
        const auto failure = compareWithGolden(frame(1440, 900), name);
        EXPECT_EQ(failure, "");
    }
};

TEST_F(GoldenFrames, desktop) {
    // The pointer is part of the picture, so each unlocked scene puts it at a fixed place.
    moveTo(860, 560);
    clock += 5;
    expectGolden("desktop");
}

TEST_F(GoldenFrames, typingWithASelection) {
    text("Hello from the phone.\nEvery key lands here, and Return starts a new line.");
    press({K::command}, K::a);
    moveTo(700, 620);
    expectGolden("typing-selected");
}

TEST_F(GoldenFrames, indicatorWithAToast) {
    media(MediaKey::volumeUp);
    media(MediaKey::volumeUp);
    press({K::command}, K::c);
    moveTo(1000, 450);
    // Half a second in, both the indicator and the toast are up, so their overlap with the desktop
    // is recorded too.
    clock += 0.5;
    expectGolden("indicator-toast");
}

TEST_F(GoldenFrames, locked) {
    // The name must be in place before the frame is painted, and a fixed one keeps the picture the
    // same on every machine.
    desk->macName = "Demo Mac";
    lock();
    expectGolden("locked");
}

TEST_F(GoldenFrames, desktopTwoMidSlideAndAfter) {
    press({K::control}, K::rightArrow);
    moveTo(800, 520);
    const double switched = clock;
    // 0.12 seconds after the switch the slide is still under way; a full second later it has come
    // to rest, which gives the second picture.
    clock = switched + 0.12;
    expectGolden("desktop2-sliding");
    clock = switched + 1;
    expectGolden("desktop2");
}

TEST_F(GoldenFrames, codeEditor) {
    rebuildPainted(true);
    press(K::returnKey);
    text(".refreshable {");
    press(K::returnKey);
    text("await forecast.load()");
    moveTo(900, 740);
    expectGolden("code-editor");
}

TEST_F(GoldenFrames, terminal) {
    rebuildPainted(true);
    desk->openApp("velmora.demo.terminal");
    moveTo(900, 740);
    // 2.6 seconds after opening, at a fixed point of the replay.
    clock += 2.6;
    expectGolden("terminal");
}

TEST_F(GoldenFrames, preview) {
    rebuildPainted(true);
    desk->screen = 1;
    moveTo(900, 740);
    expectGolden("preview");
}

}  // namespace
}  // namespace vel::testing
