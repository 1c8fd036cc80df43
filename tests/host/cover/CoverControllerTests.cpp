/*
 * Drives a CoverController with rule events or ready-made actions and compares what reached its
 * fake display, media source, lock hook, log and state callback with exact expected lists. Rig
 * wires the parts together and runs each action on the engine queue; display calls land on main
 * and window exclusions on the media queue. Those finish later, so tests that depend on them poll
 * until the work has settled. Time is either real or, for the grace period, moved by hand.
 */
#include "host/cover/CoverController.hpp"
#include "host/engine/streaming/OperationChain.hpp"
#include "kit/base/ManualQueue.hpp"
#include "kit/base/SerialQueue.hpp"
#include "tests/host/cover/CoverFakes.hpp"
#include "tests/support/WaitUntil.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace vel {
namespace {

using namespace std::chrono_literals;
using A = CoverRules::Action;
using testing::waitUntil;
using Lines = std::vector<std::string>;

struct State {
    bool covered;
    bool used;
    bool operator==(const State&) const = default;
};

// A controller on real queues (engine, main, media) with every platform
// part faked.
struct Rig {
    // Passing an engineQueue replaces the serial queue, which is how a test takes control of time.
    explicit Rig(CoverController::Options options, std::chrono::milliseconds exclusionDelay = {},
                 std::shared_ptr<Queue> engineQueue = nullptr)
        : queue(engineQueue ? engineQueue : std::make_shared<SerialQueue>("test.engine")),
          media(std::make_shared<testing::ExclusionRecorder>(exclusionDelay)),
          display(std::make_shared<testing::FakeCoverDisplay>()),
          chain(std::make_shared<OperationChain>(queue)) {
        // Ownership of the watch moves into Parts below, so the raw pointer is taken first to let
        // tests set its failure and fire input. It is good only as long as the new owner keeps the
        // watch.
        auto watchOwned = std::make_unique<testing::FakeLocalInputWatch>();
        watch = watchOwned.get();
        CoverController::Hooks hooks;
        hooks.inOrder = [chain = chain](CoverController::Operation operation) { chain->run(std::move(operation)); };
        hooks.lockMac = [this](std::function<void(bool)> done) {
            ++locks;
            if (done) done(lockSucceeds);
        };
        hooks.log = [this](const std::string& line) { log.add(line); };
        CoverController::Parts parts{display, std::move(watchOwned), [this] {
                                         ++emergencyLocks;
                                         // Notes whether the engine was still blocked at the
                                         // moment of the emergency lock, which a check made
                                         // afterwards couldn't tell.
                                         emergencyWhileBlocked = blocked.load();
                                     }};
        onEngine([&] {
            controller = CoverController::make(queue, main, media, options, std::move(hooks), std::move(parts));
            controller->setOnState([this](bool covered, std::optional<Date> used) {
                states.push_back({covered, used.has_value()});
            });
        });
    }
    // The hooks hold this, so the controller is let go on the engine queue before the Rig's
    // members are destroyed.
    ~Rig() {
        onEngine([&] { controller.reset(); });
    }

    // Runs work and returns once it is done, so callers may capture locals by reference. A
    // SerialQueue takes it in turn; with a ManualQueue it runs directly on the test's thread.
    void onEngine(const std::function<void()>& work) {
        if (auto* serial = dynamic_cast<SerialQueue*>(queue.get())) {
            serial->sync(work);
        } else {
            work();
        }
    }
    // Carries out the given actions as they are, without asking the rules.
    void perform(CoverRules::Actions actions) {
        onEngine([&] { controller->perform(actions); });
    }
    // Feeds an event to the rules and carries out what they return within one engine job, so
    // nothing else on that queue comes between.
    void perform(const std::function<CoverRules::Actions(CoverRules&)>& event) {
        onEngine([&] { controller->perform(event(controller->rules)); });
    }
    // Reads the chain's idleness on the engine first, then drains what main already holds. Work
    // that main posts back in the meantime isn't in the answer, so waits pair this with a
    // condition on the expected result.
    bool settled() {
        bool idle = false;
        onEngine([&] { idle = chain->isIdle(); });
        main->sync([] {});
        return idle;
    }

    std::shared_ptr<Queue> queue;
    std::shared_ptr<SerialQueue> main = std::make_shared<SerialQueue>("test.main");
    std::shared_ptr<testing::ExclusionRecorder> media;
    std::shared_ptr<testing::FakeCoverDisplay> display;
    std::shared_ptr<OperationChain> chain;
    testing::FakeLocalInputWatch* watch = nullptr;
    testing::Lines log;
    std::atomic<int> locks{0};
    std::atomic<bool> lockSucceeds{true};
    std::atomic<int> emergencyLocks{0};
    std::atomic<bool> blocked{false};
    std::atomic<bool> emergencyWhileBlocked{false};
    std::vector<State> states;  // engine queue
    std::shared_ptr<CoverController> controller;
};

TEST(CoverController, CarriesActionsOutOnTheirQueues) {
    Rig rig({});
    rig.watch->failure = "XInput 2.2 is missing";
    rig.perform([](CoverRules& r) { return r.setEnabled(true); });
    rig.perform([](CoverRules& r) { return r.sessionStarted(true); });
    rig.perform({A::phoneLeft(60)});
    ASSERT_TRUE(waitUntil([&] { return rig.settled() && rig.media->calls.all().size() == 1; }));
    EXPECT_EQ(rig.display->calls.all(), (Lines{"cover", "pointerHidden 1", "phoneLeft 1 in 60"}));
    EXPECT_EQ(rig.media->calls.all(), (Lines{"exclude 11 12"}));
    EXPECT_EQ(rig.log.all(), (Lines{"screen covered", "can't watch this computer's keyboard and trackpad: XInput 2.2 is missing"}));
    // The fake counts as watching even when start() reports a failure, so the check for false at
    // the end shows that uncovering stops the watch all the same.
    EXPECT_TRUE(rig.watch->watching);

    // Screens changed while covered: the new windows are left out too.
    rig.main->sync([&] { rig.display->onChange({13}); });
    ASSERT_TRUE(waitUntil([&] { return rig.settled() && rig.media->calls.all().size() == 2; }));
    // The new set replaces the old one: 13 alone, not 11 12 13.
    EXPECT_EQ(rig.media->calls.all().back(), "exclude 13");
    // Only the log and the display's calls start afresh. The media calls keep counting, so the
    // next wait is for a third.
    rig.log.clear();
    rig.display->calls.clear();
    rig.main->sync([&] { rig.display->onPrompt(true); });
    // A lock known to have failed lets the cover climb again at once.
    rig.lockSucceeds = false;
    rig.perform({A::noteUsed(), A::phoneBack(), A::lock("iPhone ended the session"),
                 A::uncover("couldn't lock this computer; uncovering it"), A::hidePointer(false)});
    ASSERT_TRUE(waitUntil([&] { return rig.settled() && rig.media->calls.all().size() == 3; }));
    EXPECT_EQ(rig.media->calls.all().back(), "exclude");
    EXPECT_EQ(rig.log.all(), (Lines{"a system prompt is on screen: the cover steps aside so it can be answered at the computer",
                                    "someone used this computer's keyboard or trackpad while it was covered",
                                    "iPhone ended the session: locking this computer", "couldn't lock this computer; uncovering it",
                                    "screen uncovered"}));
    EXPECT_EQ(rig.display->calls.all(),
              (Lines{"phoneLeft 0", "lockRequested", "lockFailed", "uncover", "pointerHidden 0"}));
    EXPECT_EQ(rig.locks, 1);
    EXPECT_FALSE(rig.watch->watching);
    // Covered, then used once noteUsed arrives, then uncovered, which clears the used time too.
    // The phone leaving or coming back and the failed lock add no report of their own.
    rig.onEngine([&] { EXPECT_EQ(rig.states, (std::vector<State>{{true, false}, {true, true}, {false, false}})); });
}

// A dry run leaves the display, media source, input watch and state callback alone, but still
// calls the lock hook, so holding back a real lock is up to the hook.
TEST(CoverController, DryRunOnlyLogs) {
    Rig rig({.dryRun = true});
    rig.perform({A::cover(), A::hidePointer(true), A::phoneLeft(60.9), A::phoneLeft(std::nullopt), A::noteUsed(),
                 A::phoneBack(), A::lock("iPhone didn't come back"), A::uncover("couldn't lock this computer; uncovering it"),
                 A::uncover()});
    EXPECT_TRUE(rig.settled());
    // 60.9 is cut to 60 s, and a missing time reads as locking now. An uncover's reason shares one
    // line with its result, where a real run writes two.
    EXPECT_EQ(rig.log.all(), (Lines{"screen covered", "cover: locks in 60 s", "cover: locking",
                                    "iPhone didn't come back: locking this computer",
                                    "couldn't lock this computer; uncovering it; screen uncovered", "screen uncovered"}));
    EXPECT_EQ(rig.locks, 1);
    EXPECT_TRUE(rig.display->calls.all().empty());
    EXPECT_TRUE(rig.media->calls.all().empty());
    EXPECT_EQ(rig.watch->starts, 0);
    rig.onEngine([&] { EXPECT_TRUE(rig.states.empty()); });
}

TEST(CoverController, TicksExactlyWhileWaitingForThePhone) {
    auto queue = std::make_shared<ManualQueue>();
    Rig rig({.dryRun = true, .grace = 60}, {}, queue);
    rig.perform([](CoverRules& r) { return r.setEnabled(true); });
    rig.perform([](CoverRules& r) { return r.sessionStarted(true); });
    EXPECT_EQ(queue->pending(), 0u);
    // Taken from the queue's own clock, so the deadline lies exactly 60 s ahead on the time line
    // that advance moves.
    const double now = toSeconds(queue->now().time_since_epoch());
    rig.perform([now](CoverRules& r) { return r.sessionEnded(false, false, now); });
    EXPECT_EQ(queue->pending(), 1u);
    // Performing nothing must not start a second ticker. The type is written out because a bare {}
    // would fit both overloads of perform.
    rig.perform(CoverRules::Actions{});
    EXPECT_EQ(queue->pending(), 1u) << "one ticker";

    queue->advance(59s);
    EXPECT_EQ(rig.locks, 0);
    queue->advance(1s);
    EXPECT_EQ(rig.locks, 1);
    EXPECT_EQ(rig.log.all().back(), "iPhone didn't come back: locking this computer");
    // At 66 s the cover is off although the hook answered true, so that answer alone doesn't keep
    // it up. With nothing left to wait for, the ticker ends.
    queue->advance(6s);
    EXPECT_EQ(rig.log.all().back(), "couldn't lock this computer; uncovering it; screen uncovered");
    EXPECT_EQ(queue->pending(), 0u);
}

TEST(CoverController, LocalInputReachesTheRulesAsFewHops) {
    Rig rig({});
    rig.perform([](CoverRules& r) { return r.setEnabled(true); });
    rig.perform([](CoverRules& r) { return r.sessionStarted(true); });
    rig.perform([](CoverRules& r) { return r.sessionEnded(false, false, 0); });
    std::promise<void> release;
    // Holds the engine until release is set, so the whole burst arrives while the queue can't run
    // anything. share() makes the future copyable, and the closure with it.
    rig.queue->async([gate = release.get_future().share()] { gate.wait(); });
    for (int i = 0; i < 1000; ++i) rig.watch->someoneTyped();
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return rig.locks == 1; }));
    rig.settled();
    // With the phone gone, local use is a reason to lock and not merely to note, so only the
    // locking line may appear.
    EXPECT_EQ(rig.log.count("someone used this computer while it was covered: locking this computer"), 1u);
    EXPECT_EQ(rig.log.count("someone used this computer's keyboard or trackpad while it was covered"), 0u)
        << "1,000 events while the queue was busy are one hop";
}

TEST(CoverController, AStalledEngineLocksAndUncoversOnce) {
    Rig rig({.stallLimit = 1});
    rig.perform([](CoverRules& r) { return r.setEnabled(true); });
    rig.perform([](CoverRules& r) { return r.sessionStarted(true); });
    ASSERT_TRUE(waitUntil([&] { return rig.settled() && rig.display->covered; }));

    std::atomic<bool> uncoveredWhileBlocked{false};
    rig.blocked = true;
    rig.queue->async([&] {
        std::this_thread::sleep_for(3s);
        // Read while the engine is still held, 3 s against a limit of 1 s, so only an uncover that
        // didn't need the engine can make this true. blocked is cleared last, so the test's wait
        // ends after this is stored.
        uncoveredWhileBlocked = !rig.display->covered;
        rig.blocked = false;
    });
    ASSERT_TRUE(waitUntil([&] { return !rig.blocked; }));
    EXPECT_TRUE(uncoveredWhileBlocked);
    EXPECT_TRUE(rig.emergencyWhileBlocked);
    ASSERT_TRUE(waitUntil([&] { return rig.log.count("screen uncovered") == 1; }));
    rig.settled();
    EXPECT_EQ(rig.emergencyLocks, 1);
    EXPECT_EQ(rig.log.count("Velmora Host stopped responding for 1 s while covered: locking this computer and uncovering it"), 1u);
    EXPECT_EQ(rig.log.count("Velmora Host stopped responding; locked this computer and uncovered it"), 1u);
    rig.onEngine([&] {
        EXPECT_FALSE(rig.controller->rules.covered);
        EXPECT_EQ(rig.states.back(), (State{false, false}));
    });
    EXPECT_FALSE(rig.watch->watching);
}

TEST(CoverController, CoverThenUncoverBehindASlowExclusionEndsUncovered) {
    // Each exclusion takes 300 ms, and the operation put on the chain next holds it for about 200
    // ms, so both requests below are made while the chain is still busy.
    Rig rig({}, 300ms);
    // Something of the media chain is still under way (a session's start).
    rig.onEngine([&] { rig.chain->run([](CoverController::Done done) { std::thread([done] { std::this_thread::sleep_for(200ms); done(); }).detach(); }); });
    rig.perform({A::cover()});
    rig.perform({A::uncover()});
    ASSERT_TRUE(waitUntil([&] { return rig.settled() && rig.media->calls.all().size() == 2; }));
    EXPECT_FALSE(rig.display->covered);
    EXPECT_EQ(rig.display->calls.all(), (Lines{"cover", "uncover"}));
    // The empty exclusion has to come last. The other way round, windows 11 and 12 would stay
    // excluded after the cover is gone.
    EXPECT_EQ(rig.media->calls.all(), (Lines{"exclude 11 12", "exclude"}));
}

}  // namespace
}  // namespace vel
