// The display server as the parts follow it, in virtual time: what is
// announced as it goes, comes back or changes its displays, and that a
// server back is "ready" only once the main queue has run what the parts
// left there.

#include "host/engine/displays/DisplayFollow.hpp"
#include "host/engine/session/HostEvents.hpp"
#include "kit/base/ManualQueue.hpp"
#include "platform/display/FakeDisplaySession.hpp"
#include "tests/support/FakeEngineLink.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vel::testing {
namespace {

struct Follow {
    Follow() {
        auto& events = link.events();
        events.on<events::DisplayServerLost>([this] { heard.push_back("lost"); });
        events.on<events::DisplayServerBack>([this] {
            heard.push_back("back");
            main->async([this] { heard.push_back("reconnected on main"); });
        });
        events.on<events::DisplayServerReady>([this] { heard.push_back("ready"); });
        events.on<events::DisplaysMoved>([this] { heard.push_back("moved"); });
    }
    void settle() {
        while (queue->runUntilIdle() + main->runUntilIdle() > 0) {
        }
    }

    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>("velmora.host");
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>("main");
    std::shared_ptr<FakeDisplaySession> session = std::make_shared<FakeDisplaySession>();
    FakeEngineLink link;
    std::vector<std::string> heard;
    std::shared_ptr<DisplayFollow> follow = DisplayFollow::make(queue, main, session, link);
};

TEST(DisplayFollow, aServerThatGoesAndComesBackIsReadyOnlyAfterTheMainQueueReconnected) {
    Follow f;
    f.follow->start();
    f.settle();
    EXPECT_TRUE(f.heard.empty()) << "the server the parts were made for";

    f.session->lose();
    f.settle();
    f.session->lose();  // still gone: nothing new
    f.settle();
    EXPECT_EQ(f.heard, std::vector<std::string>{"lost"});

    f.session->comeBack();
    f.queue->runUntilIdle();
    EXPECT_EQ(f.heard, (std::vector<std::string>{"lost", "back"})) << "not ready before the main queue ran";
    f.settle();
    EXPECT_EQ(f.heard, (std::vector<std::string>{"lost", "back", "reconnected on main", "ready"}));

    // Other displays on the same server: nothing is remade.
    f.heard.clear();
    f.session->setDisplays(FakeDisplaySession::oneDisplay(1280, 800));
    f.settle();
    EXPECT_EQ(f.heard, std::vector<std::string>{"moved"});
}

TEST(DisplayFollow, aChangeBetweenMakingAndStartIsActedOnAtStart) {
    Follow f;
    f.session->comeBack();
    f.follow->start();
    f.settle();
    EXPECT_EQ(f.heard, (std::vector<std::string>{"back", "reconnected on main", "ready"}));
}

}  // namespace
}  // namespace vel::testing
