/*
 * Checks when PermissionWatch asks for its two grants again and what follows from the answers. The
 * grants are plain flags that a test flips; the watch notices only when a refresh, a poll or an
 * announced event makes it ask. Watched records the published states, the HostInfoChanged events
 * and the notifications posted or withdrawn. Since asking and telling cross two queues, tests
 * settle before they read the outcome, or advance the main queue's clock where polling is meant.
 */
#include "host/engine/lock/AccessibilityNotifications.hpp"
#include "host/engine/lock/PermissionWatch.hpp"
#include "host/engine/session/HostEvents.hpp"
#include "kit/base/ManualQueue.hpp"
#include "tests/support/FakeEngineLink.hpp"

#include <gtest/gtest.h>

using namespace vel;

namespace {

struct CountingNotifications final : AccessibilityNotifications {
    void post(const std::string& phoneName) override { posted.push_back(phoneName); }
    void remove() override { ++removed; }
    std::vector<std::string> posted;
    int removed = 0;
};

// A watch over two grants the test flips, with what it published and told.
struct Watched {
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>("velmora.host");
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>("main");
    bool screen = false;
    bool accessibility = false;
    Published<EngineState> published;
    EngineState shown;
    int publications = 0;
    // The streaming phone hears the host's description again.
    int changes = 0;
    std::shared_ptr<CountingNotifications> notifications = std::make_shared<CountingNotifications>();
    vel::testing::FakeEngineLink link;
    // Declared after the state and the counter that its callback writes: members are made in order
    // and destroyed in reverse, so both exist for as long as the subscription does.
    Published<EngineState>::Subscription subscription = published.subscribe([this](const EngineState& state) {
        shown = state;
        ++publications;
    });
    std::shared_ptr<PermissionWatch> watch;

    explicit Watched(PermissionWatch::Options options = {}) {
        // Registered before the watch is made, so nothing it announces is missed.
        link.events().on<events::HostInfoChanged>([this] { ++changes; });
        watch = PermissionWatch::make(
            {queue, main, [this] { return screen; }, [this] { return accessibility; }, notifications}, options,
            published, link);
    }

    // Each queue runs what the other handed it.
    void settle() {
        // Main goes first because the grants are asked there, and again last for what the engine
        // queue hands back.
        main->runUntilIdle();
        queue->runUntilIdle();
        main->runUntilIdle();
    }
};

}  // namespace

TEST(PermissionWatch, onlyAChangeIsPublishedAndOnlyAGrantWithdrawsTheRequestForControl) {
    Watched w;
    EXPECT_EQ(w.publications, 1) << "the grants as they were when made";
    struct Step {
        const char* name;
        bool screen;
        bool accessibility;
        int publications;  // new ones, each grant apart
        int removed;       // notifications withdrawn
    };
    // The steps share one watch, so each starts from the grants the one before it left. "both
    // change" goes from input only to screen only: two publications, and no withdrawal, since
    // input was revoked rather than granted.
    const Step steps[] = {
        {"nothing changed", false, false, 0, 0},
        {"input granted", false, true, 1, 1},
        {"both change", true, false, 2, 0},
        {"screen revoked", false, false, 1, 0},
        {"input granted again", false, true, 1, 1},
    };
    for (const auto& s : steps) {
        // The counters run on through all the steps, so each step is judged by the difference.
        const auto publications = w.publications;
        const auto changes = w.changes;
        const auto removed = w.notifications->removed;
        w.screen = s.screen;
        w.accessibility = s.accessibility;
        w.watch->refresh();
        w.settle();
        EXPECT_EQ(w.publications - publications, s.publications) << s.name;
        // Two grants that change in one refresh are published apart but announced once.
        EXPECT_EQ(w.changes - changes, s.publications > 0 ? 1 : 0) << s.name;
        EXPECT_EQ(w.notifications->removed - removed, s.removed) << s.name;
        EXPECT_EQ(w.shown.screenRecordingGranted, s.screen) << s.name;
        EXPECT_EQ(w.shown.accessibilityGranted, s.accessibility) << s.name;
    }
}

TEST(PermissionWatch, pollsOnlyOnceStartedAndStopsWithTheWatch) {
    Watched w;
    w.screen = true;
    w.main->advance(seconds(10));
    EXPECT_FALSE(w.shown.screenRecordingGranted) << "not polling yet";
    w.watch->startPolling();
    // Two seconds are enough for at least one poll.
    w.main->advance(seconds(2));
    EXPECT_TRUE(w.shown.screenRecordingGranted);
    // The test's pointer has to be what keeps the watch going. If the polling kept it alive, the
    // ten seconds below would show input as granted.
    w.watch.reset();
    w.accessibility = true;
    w.main->advance(seconds(10));
    EXPECT_FALSE(w.shown.accessibilityGranted);
}

TEST(PermissionWatch, theDisplayServerAndAStartingPhoneHaveTheGrantsAskedAgain) {
    using Announce = void (*)(EventBoard&);
    const std::pair<const char*, Announce> causes[] = {
        {"server lost", [](EventBoard& e) { e.announce(events::DisplayServerLost{}); }},
        {"server back", [](EventBoard& e) { e.announce(events::DisplayServerBack{}); }},
        {"phone starts", [](EventBoard& e) { e.announce(events::PhoneStarting{}); }},
    };
    for (const auto& [name, announce] : causes) {
        Watched w;
        // Flipped after the watch was made and without a refresh, so only the announced event can
        // bring it to light.
        w.screen = true;
        announce(w.link.events());
        EXPECT_FALSE(w.shown.screenRecordingGranted) << name << ": asked on the main queue, not at once";
        w.settle();
        EXPECT_TRUE(w.shown.screenRecordingGranted) << name;
        EXPECT_EQ(w.changes, 1) << name;
    }
}

TEST(PermissionWatch, aPhoneStartingWithoutControlIsNotifiedOnlyWhereSomeoneCouldGrantIt) {
    struct Case {
        const char* name;
        PermissionWatch::Options options;
        bool granted;
        bool notified;
    };
    const Case cases[] = {
        {"not granted", {}, false, true},
        {"granted", {}, true, false},
        {"headless", {.headless = true}, false, false},
        {"dry run", {.dryRunInput = true}, false, false},
    };
    for (const auto& c : cases) {
        Watched w(c.options);
        // The watch was made while this was false. For the granted case to stay silent, the
        // phone's start must have the grant asked again before deciding whether to notify.
        w.accessibility = c.granted;
        ClientInfo request;
        request.deviceName = "Ada's phone";
        w.link.events().announce(events::PhoneStarting{request});
        w.settle();
        EXPECT_EQ(w.notifications->posted, c.notified ? std::vector<std::string>{"Ada's phone"}
                                                      : std::vector<std::string>{})
            << c.name;
    }
}
