/*
 * Feeds encoded input events to an InputHandler and checks what reaches the injector, what is
 * logged and published, and when a locked computer is woken. send() and declare() post to a
 * ManualQueue and run it at once, so each call is finished on return and time moves only by
 * advance(). The handler aims the injector at the media source's display bounds, posts the event
 * and reports through the FakeEngineLink, which also carries the events other parts announce.
 */
#include "host/engine/input/InputHandler.hpp"
#include "host/engine/session/HostEvents.hpp"
#include "host/media/FakeMediaSource.hpp"
#include "kit/base/ManualQueue.hpp"
#include "platform/power/FakeUserActivity.hpp"
#include "tests/support/FakeEngineLink.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

// Remembers each event with the bounds it was aimed at.
class RecordingInjector final : public InputInjecting {
public:
    void setTargetBounds(Rect bounds) override { bounds_ = bounds; }
    Rect targetBounds() const override { return bounds_; }
    // The bounds are copied with the event, since the handler may aim elsewhere before the test
    // looks.
    void post(const InputEvent& event) override { posted.emplace_back(bounds_, event); }
    void placePointer(Rect, std::optional<Rect>) override {}
    std::int64_t postedCount() const override { return static_cast<std::int64_t>(posted.size()); }
    void reconnect() override { ++reconnects; }

    std::vector<std::pair<Rect, InputEvent>> posted;
    int reconnects = 0;

private:
    Rect bounds_;
};

struct InputHandlerTest : ::testing::Test {
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>("velmora.host");
    RecordingInjector injector;
    std::shared_ptr<FakeUserActivity> activity = std::make_shared<FakeUserActivity>();
    std::shared_ptr<FakeMediaSource> media = std::make_shared<FakeMediaSource>(queue);
    // Read by the handler through a lambda, so a test can change it midway.
    bool canPost = true;
    testing::FakeEngineLink link;
    // Declared last so that it is destroyed first, while the injector and the link it uses still
    // exist.
    std::unique_ptr<InputHandler> handler;

    void SetUp() override {
        handler = std::make_unique<InputHandler>(queue, injector, activity, media, [this] { return canPost; }, false,
                                                 link);
    }

    std::vector<std::string> logged() const { return link.lines(); }
    // Each input summary published, in order.
    std::vector<std::string> published() const {
        std::vector<std::string> summaries;
        for (const auto& shown : link.published()) summaries.push_back(shown.inputSummary);
        return summaries;
    }

    void send(const InputEvent& event) { send(event.encoded()); }
    void send(const Bytes& payload) {
        queue->async([this, payload] { handler->handle(payload); });
        queue->runUntilIdle();
    }
    // As another part asks, on the engine queue.
    void declare(double interval) {
        queue->async([this, interval] { link.events().announce(events::UserActivityAsked{interval}); });
        queue->runUntilIdle();
    }
};

TEST_F(InputHandlerTest, anUndecodablePayloadIsLoggedWithItsSizeAndDropped) {
    send(Bytes{0xEE, 0x01, 0x02});
    EXPECT_EQ(logged(), std::vector<std::string>{"input ignored: undecodable (3 bytes)"});
    EXPECT_TRUE(injector.posted.empty());
    EXPECT_EQ(handler->inputReceived(), 0);
    EXPECT_TRUE(published().empty());
}

TEST_F(InputHandlerTest, eachEventIsAimedAtTheDisplayShownWhenItCame) {
    send(InputEvent::MoveTo{0.5f, 0.5f});
    media->setDisplayBounds({1440, 0, 1920, 1080});
    send(InputEvent::MoveTo{0.5f, 0.5f});
    ASSERT_EQ(injector.posted.size(), 2u);
    EXPECT_EQ(injector.posted[0].first, (Rect{0, 0, 1440, 900}));
    EXPECT_EQ(injector.posted[1].first, (Rect{1440, 0, 1920, 1080}));
}

TEST_F(InputHandlerTest, inputWakesALockedComputerAtMostEveryFiveSeconds) {
    send(InputEvent::MoveBy{1, 1});
    EXPECT_EQ(activity->declarations, 0);

    link.current.locked = true;
    for (int tenths = 0; tenths <= 60; ++tenths) {
        send(InputEvent::MoveBy{1, 1});
        queue->advance(std::chrono::milliseconds(100));
    }
    // At 0 s and 5 s; the moves are all posted.
    EXPECT_EQ(activity->declarations, 2);
    // 61 moves in the loop plus the one sent before the lock: the limit applies to waking, not to
    // the input.
    EXPECT_EQ(injector.posted.size(), 62u);

    // Asked with no interval, it always declares.
    declare(0);
    declare(0);
    EXPECT_EQ(activity->declarations, 4);
    // No time has passed since the last declaration, so an interval of five seconds is not up and
    // nothing is declared.
    declare(5);
    EXPECT_EQ(activity->declarations, 4);
}

TEST_F(InputHandlerTest, aBurstOfInputMakesOneSummaryAndTypedTextShowsOnlyItsLength) {
    canPost = false;
    // The first key makes a summary at once. The other 98 and the text fall within 990 ms of it
    // and add none, though all 100 are received.
    for (int i = 0; i < 99; ++i) {
        send(InputEvent::Key{0, i % 2 == 0});
        queue->advance(std::chrono::milliseconds(10));
    }
    send(InputEvent::Text{"hunter2 \xC3\xA9"});
    EXPECT_EQ(handler->inputReceived(), 100);
    ASSERT_EQ(logged().size(), 1u);
    // With canPost false the event is still handed to the injector and counted as posted; the
    // summary adds why it is blocked. The published form leaves out the last event.
    EXPECT_EQ(logged()[0],
              "Input: 1 received, 1 posted \u2014 blocked: Velmora Host needs an Xorg session to post input; last "
              "key(code: 0, down: true)");
    EXPECT_EQ(published(),
              std::vector<std::string>{"Input: 1 received, 1 posted \u2014 blocked: Velmora Host needs an Xorg "
                                       "session to post input"});

    canPost = true;
    queue->advance(std::chrono::milliseconds(1500));
    send(InputEvent::Text{"hunter2 \xC3\xA9"});
    ASSERT_EQ(logged().size(), 2u);
    // Characters are counted, not bytes: the last letter takes two bytes in UTF-8, so 10 bytes
    // give 9.
    EXPECT_EQ(logged()[1], "Input: 101 received, 101 posted; last text(9 characters)");
    EXPECT_EQ(published().back(), "Input: 101 received, 101 posted");
}

TEST_F(InputHandlerTest, theInjectorReconnectsWhenTheDisplayServerIsBack) {
    link.events().announce(events::DisplayServerLost{});
    EXPECT_EQ(injector.reconnects, 0);
    link.events().announce(events::DisplayServerBack{});
    // The reconnect happens inside the announcement itself, as the queue is not run here.
    EXPECT_EQ(injector.reconnects, 1);
}

}  // namespace
}  // namespace vel
