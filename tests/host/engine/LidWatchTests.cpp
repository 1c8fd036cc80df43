// The lid watch in virtual time: the dark lid keeps the computer awake and
// tells the phone, and the display's shape follows, tried once per state
// when it cannot be made.

#include "host/engine/power/LidWatch.hpp"
#include "host/engine/session/HostEvents.hpp"
#include "kit/base/ManualQueue.hpp"
#include "platform/power/FakeMachineState.hpp"
#include "platform/power/FakePowerAssertion.hpp"
#include "tests/support/FakeEngineLink.hpp"

#include <gtest/gtest.h>

using namespace vel;

namespace {

// The display's side: the phone's shape is wanted with no display lit, and
// is made unless refused.
struct Shape final : PhoneShaping {
    explicit Shape(std::shared_ptr<FakeMachineState::Control> machine) : machine(std::move(machine)) {}

    std::shared_ptr<FakeMachineState::Control> machine;
    bool shaped = false;
    bool refuses = false;
    int tries = 0;
    int restarts = 0;
    std::vector<bool> notices;

    bool wanted() const { return machine->displaysReadable && machine->awake.empty(); }
    bool wantsPhoneShape(const ClientInfo&) override { return wanted(); }
    bool phoneShaped() const override { return shaped; }
    bool apply(const ClientInfo&) override {
        ++tries;
        if (wanted() == shaped || (wanted() && refuses)) return false;
        shaped = wanted();
        return true;
    }
};

struct LidFixture {
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>("velmora.host");
    std::shared_ptr<FakeMachineState::Control> machine = std::make_shared<FakeMachineState::Control>();
    FakeMachineState state{machine};
    std::shared_ptr<FakePowerAssertion::Record> hold = std::make_shared<FakePowerAssertion::Record>();
    Shape shape{machine};
    vel::testing::FakeEngineLink link;
    std::unique_ptr<LidWatch> watch;

    LidFixture() {
        link.current.streaming = true;
        link.current.request = ClientInfo{};
        link.events().on<events::LidChanged>([this](const events::LidChanged& lid) { shape.notices.push_back(lid.dark); });
        link.events().on<events::DisplaysReshaped>([this] { ++shape.restarts; });
        watch = std::make_unique<LidWatch>(queue, std::make_unique<FakePowerAssertion>(hold), state, shape, link, true);
        watch->set(true);
        queue->runUntilIdle();
    }
    void advance(double s) { queue->advance(seconds(s)); }
    void closeLid() {
        machine->lidClosed = true;
        machine->awake.clear();
    }
    void openLid() {
        machine->lidClosed = false;
        machine->awake = {1};
    }
};

}  // namespace

TEST(LidWatch, aDarkLidIsShapedLikeThePhoneWithTheCaptureRestartedAndUndoneWhenLitAgain) {
    LidFixture f;
    EXPECT_EQ(f.shape.tries, 0) << "a lit display wants nothing";

    f.closeLid();
    f.advance(2);
    EXPECT_TRUE(f.watch->holding());
    EXPECT_EQ(f.shape.notices, std::vector<bool>{true});
    EXPECT_TRUE(f.shape.shaped);
    EXPECT_EQ(f.shape.restarts, 1);
    f.advance(10);
    EXPECT_EQ(f.shape.tries, 1) << "shaped as wanted: nothing more to do";

    f.openLid();
    f.advance(2);
    EXPECT_FALSE(f.watch->holding());
    EXPECT_EQ(f.shape.notices, (std::vector<bool>{true, false}));
    EXPECT_FALSE(f.shape.shaped);
    EXPECT_EQ(f.shape.restarts, 2);
}

TEST(LidWatch, aShapeThatCannotBeMadeIsTriedOncePerState) {
    LidFixture f;
    f.shape.refuses = true;
    f.closeLid();
    f.advance(20);
    EXPECT_EQ(f.shape.tries, 1);
    EXPECT_EQ(f.shape.restarts, 0);

    // Another state (the lid open again with nothing lit): one more try.
    f.machine->lidClosed = false;
    f.advance(2);
    EXPECT_EQ(f.shape.tries, 2);
    f.advance(10);
    EXPECT_EQ(f.shape.tries, 2);

    // A new watch (the next session) forgets what was refused.
    f.shape.refuses = false;
    f.watch->set(true);
    f.queue->runUntilIdle();
    EXPECT_EQ(f.shape.tries, 3);
    EXPECT_TRUE(f.shape.shaped);
    EXPECT_EQ(f.shape.restarts, 1);
}

TEST(LidWatch, displaysThatCannotBeReadChangeNothing) {
    LidFixture f;
    f.closeLid();
    f.machine->displaysReadable = false;
    f.advance(10);
    EXPECT_FALSE(f.watch->holding());
    EXPECT_TRUE(f.shape.notices.empty());
    EXPECT_EQ(f.shape.tries, 0);

    // Dark and shaped, then the displays cannot be read for a while: the
    // computer stays held and keeps the phone's shape.
    f.machine->displaysReadable = true;
    f.advance(2);
    ASSERT_TRUE(f.shape.shaped);
    f.machine->displaysReadable = false;
    f.advance(10);
    EXPECT_TRUE(f.watch->holding());
    EXPECT_EQ(f.shape.notices, std::vector<bool>{true});
    EXPECT_TRUE(f.shape.shaped);
    EXPECT_EQ(f.shape.tries, 1);
}
