#include "host/engine/lock/AccessibilityNotifications.hpp"
#include "host/engine/lock/PermissionWatch.hpp"
#include "kit/base/ManualQueue.hpp"

#include <gtest/gtest.h>

using namespace vel;

namespace {

struct CountingNotifications final : AccessibilityNotifications {
    void post(const std::string&) override {}
    void remove() override { ++removed; }
    int removed = 0;
};

// A watch over two grants the test flips, with what it published and told.
struct Watched {
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>("main");
    bool screen = false;
    bool accessibility = false;
    EngineState shown;
    int publications = 0;
    int changes = 0;
    std::shared_ptr<CountingNotifications> notifications = std::make_shared<CountingNotifications>();
    std::shared_ptr<PermissionWatch> watch;

    Watched() {
        PermissionWatch::Hooks hooks;
        hooks.publish = [this](const std::function<void(EngineState&)>& change) {
            change(shown);
            ++publications;
        };
        hooks.changed = [this] { ++changes; };
        watch = PermissionWatch::make({main, [this] { return screen; }, [this] { return accessibility; }, notifications},
                                      std::move(hooks));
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
    const Step steps[] = {
        {"nothing changed", false, false, 0, 0},
        {"input granted", false, true, 1, 1},
        {"both change", true, false, 2, 0},
        {"screen revoked", false, false, 1, 0},
        {"input granted again", false, true, 1, 1},
    };
    for (const auto& s : steps) {
        const auto publications = w.publications;
        const auto changes = w.changes;
        const auto removed = w.notifications->removed;
        w.screen = s.screen;
        w.accessibility = s.accessibility;
        w.watch->refresh();
        EXPECT_EQ(w.publications - publications, s.publications) << s.name;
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
    w.main->advance(seconds(2));
    EXPECT_TRUE(w.shown.screenRecordingGranted);
    w.watch.reset();
    w.accessibility = true;
    w.main->advance(seconds(10));
    EXPECT_FALSE(w.shown.accessibilityGranted);
}
