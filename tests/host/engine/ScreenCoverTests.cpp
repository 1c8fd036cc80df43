/*
 * Follows the screen cover from a phone's stream to the ways it ends: the phone's bye followed by
 * a reported lock, the host stopping, and the setting being turned off. CoverFixture puts a fake
 * display and input watch into the engine. The tests then compare the engine's published state
 * with what the display shows and how often the screen was asked to lock.
 */
#include "tests/host/cover/CoverFakes.hpp"
#include "tests/host/engine/SessionFixture.hpp"

#include "kit/protocol/messages/ByeInfo.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

namespace {

// An engine whose cover windows and local-input watch are fakes.
struct CoverFixture {
    std::shared_ptr<FakeCoverDisplay> display = std::make_shared<FakeCoverDisplay>();
    // Not owned: the engine's cover parts hold the watch. It is null until makeCoverParts runs and
    // valid only while those parts live.
    FakeLocalInputWatch* watch = nullptr;
    // Declared last so that it is destroyed first, while the display and watch pointer its
    // callbacks reach through `this` still exist.
    std::unique_ptr<SessionFixture> f;

    CoverFixture() {
        f = std::make_unique<SessionFixture>(HostConfig{}, [this](SessionFixture& s) {
            // Has to be set inside this callback: SessionFixture's constructor makes and starts
            // the engine, so a later change would come too late.
            s.adjustServices = [this](HostEngine::Services& services) {
                services.makeCoverParts = [this] {
                    auto owned = std::make_unique<FakeLocalInputWatch>();
                    watch = owned.get();
                    return CoverController::Parts{display, std::move(owned), [] {}};
                };
            };
        });
        f->engine->set(settings::coverScreen, true);
        f->settle();
    }
};

}  // namespace

TEST(ScreenCover, aStreamingPhoneCoversTheScreenUntilTheLockIsReported) {
    CoverFixture c;
    auto& f = *c.f;
    EXPECT_FALSE(f.engine->state.get().screenCovered);
    auto phone = f.openStream();
    EXPECT_TRUE(f.engine->state.get().screenCovered);
    EXPECT_TRUE(c.display->covered);

    // Someone at the computer while the phone drives it is noted, not locked.
    c.watch->someoneTyped();
    f.settle();
    EXPECT_TRUE(f.engine->state.get().localInputAt);
    EXPECT_EQ(f.screen->locks, 0);

    // The end of the stream asks for one lock. The report that the screen is locked comes
    // separately, through setLocked below, and the cover is gone after it.
    phone->sendJSON(MessageType::bye, ByeInfo{"ended"});
    f.advance(0.3);
    EXPECT_EQ(f.screen->locks, 1);
    EXPECT_TRUE(f.log.contains("iPhone ended the session: locking this computer"));
    f.screen->setLocked(true);
    f.settle();
    EXPECT_FALSE(f.engine->state.get().screenCovered);
    EXPECT_FALSE(f.engine->state.get().localInputAt);
    EXPECT_FALSE(c.display->covered);
    EXPECT_TRUE(f.log.contains("screen uncovered"));
}

TEST(ScreenCover, stoppingTheHostLocksACoveredScreen) {
    CoverFixture c;
    auto& f = *c.f;
    auto phone = f.openStream();
    ASSERT_TRUE(f.engine->state.get().screenCovered);
    // The phone is still streaming here and has said no bye, so the lock comes from the stop
    // alone.
    f.engine->stop();
    f.settle();
    EXPECT_EQ(f.screen->locks, 1);
    EXPECT_TRUE(f.log.contains("Velmora Host is quitting: locking this computer"));
}

TEST(ScreenCover, theSettingTurnedOffUncovers) {
    CoverFixture c;
    auto& f = *c.f;
    auto phone = f.openStream();
    ASSERT_TRUE(c.display->covered);
    // Unlike the other two endings, this one uncovers in the middle of a stream and asks for no
    // lock.
    f.engine->set(settings::coverScreen, false);
    f.settle();
    EXPECT_FALSE(c.display->covered);
    EXPECT_FALSE(f.engine->state.get().screenCovered);
    EXPECT_EQ(f.screen->locks, 0);
}
