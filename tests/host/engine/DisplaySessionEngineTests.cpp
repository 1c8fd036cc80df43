// The engine under a display server that goes away, comes back and changes
// its displays, in virtual time with the fake server.

#include "tests/host/engine/MediaFixture.hpp"

#include "kit/mac/MacKeyboardInfo.hpp"
#include "kit/protocol/messages/HostInfo.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

namespace {

using Kind = FakeMediaSource::Kind;

// The permissions as the real probes answer them: both follow the server.
struct Probes {
    bool screen = true;
    bool input = true;
};

std::function<void(SessionFixture&)> probedBy(std::shared_ptr<Probes> probes) {
    return [probes](SessionFixture& f) {
        MacKeyboardInfo us;
        us.id = "xkb:us";
        us.name = "English (US)";
        us.caps = {{.code = 0, .base = "a", .shift = "A"}};
        f.keyboard = std::make_shared<FakeInputSources>(std::vector{us});
        f.adjustServices = [probes](HostEngine::Services& s) {
            s.screenRecordingGranted = [probes] { return probes->screen; };
            s.accessibilityGranted = [probes] { return probes->input; };
        };
    };
}

}  // namespace

TEST(DisplaySessionEngine, aServerThatComesBackRemakesEveryXFacingPartAndTheStreamingPhoneResumes) {
    auto probes = std::make_shared<Probes>();
    SessionFixture f({}, probedBy(probes));
    auto phone = f.openStream();
    ASSERT_EQ(f.media->count(Kind::start), 1u);
    const auto layouts = phone->count(MessageType::keyboardLayout);
    ASSERT_EQ(layouts, 1u);

    // The server goes: the probes say so, and the capture stops by itself.
    *probes = {false, false};
    f.displaySession->lose();
    f.media->stopByItself(CaptureError(CaptureError::Code::capture, "X display connection lost"));
    f.settle();
    EXPECT_FALSE(f.engine->state.get().screenRecordingGranted);
    EXPECT_FALSE(f.engine->state.get().accessibilityGranted);
    auto told = phone->lastJSON<HostInfo>(MessageType::hostInfo);
    EXPECT_FALSE(told->screenRecordingGranted);
    EXPECT_FALSE(told->accessibilityGranted);
    EXPECT_EQ(f.engine->state.get().lastError,
              "Can't capture the screen: X display connection lost. Velmora Host needs an Xorg session.");
    passWithPings(f, *phone, 30);
    EXPECT_EQ(f.media->count(Kind::start), 1u) << "nothing to capture until the server is back";
    EXPECT_EQ(f.input->reconnects, 0);

    // A new server: every part is made anew once, and the phone resumes.
    *probes = {true, true};
    f.displaySession->comeBack();
    f.settle();
    EXPECT_EQ(f.input->reconnects, 1);
    EXPECT_EQ(f.clipboard->reconnects, 1);
    EXPECT_EQ(f.front->reconnects, 1);
    EXPECT_EQ(f.desktops->reconnects, 1);
    EXPECT_EQ(f.keyboard->reconnects, 1);
    EXPECT_TRUE(f.engine->state.get().accessibilityGranted);
    told = phone->lastJSON<HostInfo>(MessageType::hostInfo);
    EXPECT_TRUE(told->screenRecordingGranted);
    EXPECT_TRUE(told->accessibilityGranted);
    EXPECT_EQ(f.media->count(Kind::start), 2u);
    EXPECT_TRUE(f.media->isRunning());
    EXPECT_GT(phone->count(MessageType::keyboardLayout), layouts) << "sent again, though it is the same";
    EXPECT_FALSE(f.media->misused());

    // New displays on the same server change nothing that was made.
    f.displaySession->setDisplays(FakeDisplaySession::oneDisplay(1280, 800));
    f.settle();
    EXPECT_EQ(f.input->reconnects, 1);
}

TEST(DisplaySessionEngine, aPhoneStartingASessionWhileTheServerIsAwayHasItTriedAtOnce) {
    SessionFixture f;
    f.displaySession->lose();
    f.settle();
    EXPECT_EQ(f.displaySession->reachRequests.load(), 0);
    auto phone = f.openStream();
    EXPECT_EQ(f.displaySession->reachRequests.load(), 1);
}

TEST(DisplaySessionEngine, displaysThatChangeUnderAStreamAreFollowedInPlaceOrStartedAgain) {
    SessionFixture f({}, [](SessionFixture& fixture) {
        fixture.displayModes->displays = {FakeDisplayModes::display(1, "DP-1", {{1440, 900}})};
    });
    auto phone = f.openStream();
    ASSERT_EQ(f.media->count(Kind::start), 1u);
    const auto infos = phone->count(MessageType::hostInfo);

    // The shared display shows another resolution: the capture follows it
    // in place and the phone hears of the display list again.
    f.displayModes->displays = {FakeDisplayModes::display(1, "DP-1", {{1280, 800}})};
    f.displaySession->setDisplays(FakeDisplaySession::oneDisplay(1280, 800));
    f.settle();
    EXPECT_EQ(f.media->displaysChanges(), 1u);
    EXPECT_EQ(f.media->count(Kind::start), 1u);
    ASSERT_EQ(phone->count(MessageType::hostInfo), infos + 1);
    EXPECT_EQ(phone->lastJSON<HostInfo>(MessageType::hostInfo)->displays->front().width, 1280);

    // The phone asks for every display while there is one; a second one
    // plugged in makes that all of them: the capture starts again.
    auto info = streamRequest();
    info.displayID = DisplayDescriptor::allDisplays;
    phone->sendJSON(MessageType::settings, info);
    f.settle();
    EXPECT_EQ(f.media->count(Kind::start), 1u);
    f.displayModes->displays.push_back(FakeDisplayModes::display(2, "DP-2", {{1920, 1080}}, false, 1280));
    f.displaySession->setDisplays({});
    f.settle();
    ASSERT_EQ(f.media->count(Kind::start), 2u);
    EXPECT_EQ(f.media->calls().back().displayID, DisplayDescriptor::allDisplays);
    EXPECT_EQ(phone->lastJSON<HostInfo>(MessageType::hostInfo)->displays->size(), 3u);
    EXPECT_FALSE(f.media->misused());
}
