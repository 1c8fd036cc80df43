// The media source of the streaming session: started, reconfigured and
// stopped in order, retried while there is no display, given up on with
// the user's text.

#include "host/app/StandardServices.hpp"
#include "host/hooks/SleepingDisplaySource.hpp"
#include "tests/host/engine/MediaFixture.hpp"

#include "kit/protocol/messages/MacNotice.hpp"
#include "kit/protocol/messages/HostInfo.hpp"


#include <gtest/gtest.h>

#include <cstdlib>

using namespace vel;
using namespace vel::testing;

namespace {

using Kind = FakeMediaSource::Kind;

std::vector<Kind> kinds(const FakeMediaSource& media) {
    std::vector<Kind> result;
    for (const auto& call : media.calls()) result.push_back(call.kind);
    return result;
}

}  // namespace

TEST(MediaStart, startsTheSourceAsThePhoneAsksAndStopsItAtTheEnd) {
    SessionFixture f;
    auto phone = f.openSession();
    auto info = streamRequest();
    info.audio = true;
    info.localPointer = true;
    info.quality = StreamQuality::low;
    phone->sendJSON(MessageType::clientHello, info);
    f.settle();

    const auto calls = f.media->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, Kind::start);
    EXPECT_EQ(calls[0].fps, 30);
    EXPECT_FALSE(calls[0].showsCursor);  // the phone draws its own pointer
    EXPECT_TRUE(calls[0].audio);
    EXPECT_NEAR(calls[0].maxPixels.height, 1280, 1e-9);
    EXPECT_EQ(calls[0].displayID, std::nullopt);
    EXPECT_TRUE(f.media->isRunning());

    // Sound off in the settings: the next start asks for none.
    f.engine->set(settings::shareAudio, false);
    phone->sendJSON(MessageType::bye, ByeInfo{"ended"});
    f.advance(0.3);
    EXPECT_EQ(kinds(*f.media), (std::vector{Kind::start, Kind::stop}));
    EXPECT_FALSE(f.media->isRunning());

    auto again = f.openSession();
    again->sendJSON(MessageType::clientHello, info);
    f.settle();
    ASSERT_EQ(f.media->count(Kind::start), 2u);
    EXPECT_FALSE(f.media->calls().back().audio);
    EXPECT_FALSE(f.media->misused());
}

TEST(MediaStart, settingsReconfigureOnlyAfterTheStartAndOnlyForWhatShowsInThePicture) {
    SessionFixture f;
    f.media->holdStarts();
    auto phone = f.openSession();
    auto info = streamRequest();
    phone->sendJSON(MessageType::clientHello, info);
    f.settle();

    // A new size waits behind the start that is still on its way.
    info.viewportWidth = 2556;
    info.viewportHeight = 1179;
    phone->sendJSON(MessageType::settings, info);
    f.settle();
    EXPECT_EQ(kinds(*f.media), (std::vector{Kind::start}));
    f.media->completeStart();
    f.settle();
    ASSERT_EQ(kinds(*f.media), (std::vector{Kind::start, Kind::reconfigure}));
    EXPECT_NEAR(f.media->calls()[1].maxPixels.width, 2556, 1e-9);
    EXPECT_EQ(f.media->calls()[1].fps, 60);

    // Sound and the rate cap do not change the picture.
    info.audio = true;
    info.maxFPS = 24;
    phone->sendJSON(MessageType::settings, info);
    f.settle();
    EXPECT_EQ(f.media->count(Kind::reconfigure), 1u);

    info.frameRate = FrameRate::fps30;
    info.localPointer = true;
    phone->sendJSON(MessageType::settings, info);
    f.settle();
    ASSERT_EQ(f.media->count(Kind::reconfigure), 2u);
    EXPECT_EQ(f.media->calls().back().fps, 30);
    EXPECT_FALSE(f.media->calls().back().showsCursor);
    EXPECT_FALSE(f.media->misused());
}

// A capture that ends by itself while a phone streams never leaves the
// picture frozen without a word: it is tried again with the phone told the
// computer is waking it, and once the screen cannot be captured at all
// (the X server went away) the phone hears that in hostInfo at once.
TEST(MediaStart, captureThatStopsByItselfIsTriedAgainAndThePhoneHearsWhy) {
    auto granted = std::make_shared<bool>(true);
    SessionFixture f({}, [granted](SessionFixture& fixture) {
        fixture.adjustServices = [granted](HostEngine::Services& s) {
            s.screenRecordingGranted = [granted] { return *granted; };
        };
    });
    auto phone = f.openSession();
    auto info = streamRequest();
    phone->sendJSON(MessageType::clientHello, info);
    f.settle();
    ASSERT_EQ(kinds(*f.media), (std::vector{Kind::start}));

    f.media->stopByItself(CaptureError(CaptureError::Code::capture, "the screen could not be read"));
    f.settle();
    EXPECT_EQ(phone->lastJSON<MacNotice>(MessageType::macNotice)->waking, true);
    // Nothing runs to reconfigure meanwhile.
    info.viewportWidth = 2556;
    info.viewportHeight = 1179;
    phone->sendJSON(MessageType::settings, info);
    f.settle();
    EXPECT_EQ(f.media->count(Kind::reconfigure), 0u);
    passWithPings(f, *phone, 1);
    EXPECT_EQ(kinds(*f.media), (std::vector{Kind::start, Kind::start}));
    EXPECT_EQ(phone->lastJSON<MacNotice>(MessageType::macNotice)->waking, false);
    EXPECT_NEAR(f.media->calls().back().maxPixels.width, 2556, 1e-9) << "with the settings of now";

    *granted = false;
    const auto infos = phone->count(MessageType::hostInfo);
    f.media->stopByItself(CaptureError(CaptureError::Code::capture, "X display connection lost"));
    f.settle();
    const auto text = "Can't capture the screen: X display connection lost. Velmora Host needs an Xorg session.";
    EXPECT_EQ(f.engine->state.get().lastError, text);
    EXPECT_EQ(f.log.countContaining(text), 1u);
    ASSERT_EQ(phone->count(MessageType::hostInfo), infos + 1);
    EXPECT_FALSE(phone->lastJSON<HostInfo>(MessageType::hostInfo)->screenRecordingGranted);
    passWithPings(f, *phone, 3);
    EXPECT_EQ(f.media->count(Kind::start), 2u);
    EXPECT_FALSE(f.media->misused());
}

TEST(MediaStart, aStartOvertakenByANewerOneIsIgnoredWhenItFails) {
    SessionFixture f;
    f.media->holdStarts();
    auto first = f.openStream("First");
    first->sendJSON(MessageType::bye, ByeInfo{"ended"});
    f.advance(0.3);
    auto second = f.openStream("Second");
    // The first start is still out; the stop and the second start wait.
    EXPECT_EQ(kinds(*f.media), (std::vector{Kind::start}));

    f.media->completeStart(CaptureError::noDisplay());
    f.settle();
    EXPECT_EQ(kinds(*f.media), (std::vector{Kind::start, Kind::stop, Kind::start}));
    f.media->completeStart();
    f.advance(2);
    EXPECT_EQ(f.media->count(Kind::start), 2u);
    EXPECT_EQ(f.log.countContaining("no display to share yet"), 0u);
    EXPECT_FALSE(f.engine->state.get().lastError);
    EXPECT_TRUE(f.media->isRunning());
    EXPECT_FALSE(f.media->misused());
}

// A reconfiguration queued behind a start depends on it: when that start
// fails, it is retried all the same.
TEST(MediaStart, aFailedStartIsRetriedEvenWhenARestatedRequestFollowedIt) {
    SessionFixture f;
    f.media->holdStarts();
    auto phone = f.openStream();
    phone->hello();  // the same request again: a reconfiguration in place
    f.settle();
    f.media->completeStart(CaptureError::noDisplay());
    f.settle();
    EXPECT_TRUE(f.log.contains("no display to share yet (No display to share): waking the computer"));
    f.media->holdStarts(false);
    f.advance(1);
    // The reconfiguration found nothing running and left it so.
    EXPECT_EQ(kinds(*f.media), (std::vector{Kind::start, Kind::start}));
    EXPECT_TRUE(f.log.contains("the display is on: the picture started"));
    EXPECT_TRUE(f.media->isRunning());
}

TEST(MediaStart, aSleepingDisplayIsWokenAndTheStartRetriedEverySecond) {
    SessionFixture f(HostConfig{}, [](SessionFixture& s) {
        s.adjustServices = [](HostEngine::Services& services) {
            services.media = std::make_shared<SleepingDisplaySource>(services.media, 3);
        };
    });
    auto phone = f.openStream();

    // The first three starts find no display and never reach the source.
    EXPECT_EQ(f.media->count(Kind::start), 0u);
    EXPECT_EQ(f.log.countContaining("no display to share yet (No display to share): waking the computer"), 1u);
    f.advance(0.9);
    EXPECT_EQ(f.media->count(Kind::start), 0u);
    f.advance(2.2);
    EXPECT_EQ(f.media->count(Kind::start), 1u);
    EXPECT_EQ(f.log.countContaining("no display to share yet"), 1u);  // said once, not per retry
    EXPECT_TRUE(f.log.contains("the display is on: the picture started"));
    EXPECT_FALSE(f.engine->state.get().lastError);
    f.advance(3);
    EXPECT_EQ(f.media->count(Kind::start), 1u);
}

TEST(MediaStart, givesUpAfterTwentyRetriesWithThePlainText) {
    SessionFixture f;
    f.media->failStarts(CaptureError::noDisplay());
    auto phone = f.openStream();
    const auto hostInfos = phone->count(MessageType::hostInfo);
    passWithPings(f, *phone, 19.5);
    EXPECT_EQ(f.media->count(Kind::start), 20u);
    EXPECT_FALSE(f.engine->state.get().lastError);

    passWithPings(f, *phone, 10);
    EXPECT_EQ(f.media->count(Kind::start), 21u);
    const std::string text = "Can't capture the screen: No display to share.";
    EXPECT_TRUE(f.log.contains(text));
    EXPECT_EQ(f.engine->state.get().lastError, text);
    // The phone hears again, with the permission state it can show.
    EXPECT_EQ(phone->count(MessageType::hostInfo), hostInfos + 1);
    EXPECT_FALSE(phone->isClosed());

    // A later start that works clears the text.
    f.media->failStarts(std::nullopt);
    phone->hello();
    f.settle();
    EXPECT_EQ(f.media->count(Kind::start), 22u);
    EXPECT_FALSE(f.engine->state.get().lastError);
}

TEST(MediaStart, withoutScreenRecordingItGivesUpAtOnceExceptForTheTestPattern) {
    for (const bool testPattern : {false, true}) {
        HostConfig config;
        config.testPattern = testPattern;
        SessionFixture f(config, [](SessionFixture& s) {
            s.adjustServices = [](HostEngine::Services& services) {
                services.screenRecordingGranted = [] { return false; };
            };
        });
        f.media->failStarts(CaptureError(CaptureError::Code::capture, "Screen capture is not available"));
        auto phone = f.openStream();
        f.advance(1.5);
        if (testPattern) {
            EXPECT_EQ(f.media->count(Kind::start), 2u);
            EXPECT_FALSE(f.engine->state.get().lastError);
        } else {
            EXPECT_EQ(f.media->count(Kind::start), 1u);
            EXPECT_EQ(f.engine->state.get().lastError, "Can't capture the screen: Screen capture is not available. "
                                                 "Velmora Host needs an Xorg session.");
            EXPECT_EQ(f.log.countContaining("waking the computer"), 0u);
        }
    }
}

TEST(MediaStart, retriesEndWithTheSession) {
    SessionFixture f;
    f.media->failStarts(CaptureError::noDisplay());
    auto phone = f.openStream();
    EXPECT_EQ(f.media->count(Kind::start), 1u);
    phone->sendJSON(MessageType::bye, ByeInfo{"ended"});
    f.advance(5);
    EXPECT_EQ(f.media->count(Kind::start), 1u);
    EXPECT_EQ(f.media->count(Kind::stop), 0u);  // the failed start left nothing running
    EXPECT_FALSE(f.engine->state.get().lastError);
}

// Without an X display the user is told plainly why, once, and the phone's
// session stays up.
TEST(MediaStart, theStandardScreenSourceSaysWhyItCannotCapture) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    HostConfig config;
    SessionFixture f(config, [](SessionFixture& s) {
        s.adjustServices = [](HostEngine::Services& services) {
            services.media = standardMediaSource(HostConfig{});
            services.screenRecordingGranted = [] { return false; };
        };
    });
    if (display) setenv("DISPLAY", saved.c_str(), 1);
    auto phone = f.openStream();
    f.settle();
    EXPECT_EQ(f.log.countContaining("Screen capture is not available: no X display is set. Velmora Host needs an Xorg session."), 1u);
    EXPECT_EQ(f.engine->state.get().lastError, "Can't capture the screen: no X display is set. "
                                         "Velmora Host needs an Xorg session.");
    EXPECT_FALSE(phone->isClosed());
}
