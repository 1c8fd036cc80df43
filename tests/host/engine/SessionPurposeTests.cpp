/*
 * Covers sessions opened for a single errand instead of a stream: locking the computer, or a
 * widget's command. The purpose in the hello picks the errand; the host carries it out, logs who
 * asked and over which path, and closes with a bye. A widget also gets one status report before
 * that. Such a session gets no host info and is not published as the active one. The last test
 * sends a hello that can't be decoded, which starts nothing and leaves the session usable.
 */
#include "tests/host/engine/SessionFixture.hpp"

#include "kit/mac/MacStatus.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

namespace {

// A dry run records the lock here as events and leaves the screen's lock count at 0; a real lock
// does the reverse.
std::size_t inputEvents(SessionFixture& f) {
    std::lock_guard lock(f.input->mutex);
    return f.input->events.size();
}

}  // namespace

TEST(SessionPurpose, lockLocksTheMacAndHangsUp) {
    struct Case {
        const char* name;
        bool dryRun;
        bool relay;
        int locks;
        std::size_t printedEvents;  // the lock chord, shown instead of sent
        std::string line;
    };
    const Case cases[] = {
        {"lan", false, false, 1, 0, "lock requested by Test Phone via lan"},
        {"relay", false, true, 1, 0, "lock requested by Test Phone via relay"},
        {"dry-run input", true, false, 0, 6, "lock requested by Test Phone via lan"},
    };
    for (const auto& c : cases) {
        HostConfig config;
        config.dryRunInput = c.dryRun;
        SessionFixture f(config);
        const auto device = f.addPairing("phone");
        // The relay case hands the link straight to the engine, past the LAN listener, and must
        // differ only in the path that is logged.
        auto phone = c.relay ? f.connectThroughRelay(device.deviceID) : f.connect("192.168.1.30", device.deviceID);
        phone->startSession(device.secret);
        phone->hello(SessionPurpose::lock);
        f.advance(0.3);
        EXPECT_EQ(f.screen->locks, c.locks) << c.name;
        EXPECT_EQ(inputEvents(f), c.printedEvents) << c.name;
        EXPECT_TRUE(f.log.contains(c.line)) << c.name;
        EXPECT_EQ(phone->byeReason(), "Locked") << c.name;
        EXPECT_TRUE(phone->isClosed()) << c.name;
        EXPECT_EQ(phone->count(MessageType::hostInfo), 0u) << c.name;
        EXPECT_FALSE(f.engine->state.get().activeSession) << c.name;
        EXPECT_TRUE(f.engine->sessions().empty()) << c.name;
    }
}

// What every report carries, whatever the probes found.
struct Basics {
    std::string hostName;
    bool locked = false;
    bool keepAwake = false;
    bool operator==(const Basics&) const = default;
};
// A missing report stays empty, so comparing it fails the check instead of reading through
// nothing.
std::optional<Basics> basics(const std::optional<MacStatus>& status) {
    if (!status) return std::nullopt;
    return Basics{status->hostName, status->locked, status->keepAwake};
}

TEST(SessionPurpose, aWidgetCommandIsAnsweredWithTheStatusThenClosed) {
    struct Case {
        const char* name;
        std::optional<MacCommand> command;
        bool dryRun;
        // Virtual seconds until the report is due; 0 means it is there as soon as the queues have
        // settled.
        double statusAfter;
        Basics status;
        int locks;
        std::string line;
    };
    using A = MacCommand::Action;
    // The lock cases still expect an unlocked screen in the report: a lock is only requested here,
    // and nothing reports the screen as locked.
    const Case cases[] = {
        {"no command", std::nullopt, false, 0, {"Test Mac", false, false}, 0, "status from Test Phone's widget via lan"},
        {"keep awake, on absent", MacCommand{A::keepAwake}, false, 0.6, {"Test Mac", false, true}, 0,
         "keepAwake from Test Phone's widget via lan"},
        {"keep awake off", MacCommand{A::keepAwake, false}, false, 0.6, {"Test Mac", false, false}, 0,
         "keepAwake from Test Phone's widget via lan"},
        {"lock", MacCommand{A::lock}, false, 0, {"Test Mac", false, false}, 1, "lock from Test Phone's widget via lan"},
        {"lock, dry run", MacCommand{A::lock}, true, 0, {"Test Mac", false, false}, 0,
         "lock from Test Phone's widget via lan"},
        {"play, dry run", MacCommand{A::playPause}, true, 0.6, {"Test Mac", false, false}, 0,
         "playPause from Test Phone's widget via lan"},
    };
    for (const auto& c : cases) {
        HostConfig config;
        config.dryRunInput = c.dryRun;
        SessionFixture f(config);
        // The engine starts with keep-awake on, so without this the command that turns it on would
        // change nothing visible.
        f.engine->set(settings::keepAwake, false);
        f.settle();
        auto phone = f.openSession();
        phone->hello(SessionPurpose::command, c.command);
        f.settle();
        if (c.statusAfter > 0) {
            // Brackets the delay: for 0.6 s there must be no report at 0.55 s and exactly one at
            // 0.65 s.
            f.advance(c.statusAfter - 0.05);
            EXPECT_EQ(phone->count(MessageType::status), 0u) << c.name;
            f.advance(0.1);
        }
        ASSERT_EQ(phone->count(MessageType::status), 1u) << c.name;
        EXPECT_EQ(basics(phone->lastJSON<MacStatus>(MessageType::status)), c.status) << c.name;
        EXPECT_EQ(f.screen->locks, c.locks) << c.name;
        EXPECT_TRUE(f.log.contains(c.line)) << c.name;
        if (c.command && c.command->action == A::keepAwake) {
            // A command that leaves out `on` means on.
            EXPECT_EQ(f.engine->state.get().keepAwake, c.command->on.value_or(true)) << c.name;
        }
        // Held open 1.5 s after the status, then closed with a bye.
        f.advance(c.statusAfter > 0 ? 1.35 : 1.45);
        EXPECT_FALSE(phone->isClosed()) << c.name;
        f.advance(0.4);
        EXPECT_TRUE(phone->isClosed()) << c.name;
        EXPECT_EQ(phone->byeReason(), "Done") << c.name;
        EXPECT_EQ(phone->count(MessageType::hostInfo), 0u) << c.name;
        EXPECT_FALSE(f.engine->state.get().activeSession) << c.name;
    }
}

TEST(SessionPurpose, aHelloThatDoesNotDecodeIsDropped) {
    SessionFixture f;
    auto phone = f.openSession();
    // Valid JSON, but a name alone is not enough for a hello.
    phone->send(MessageType::clientHello, bytesOf(R"({"deviceName":"x"})"));
    phone->send(MessageType::ping, {9});
    f.settle();
    EXPECT_EQ(phone->count(MessageType::hostInfo), 0u);
    // The pong shows that the bad hello cost the session nothing but that one message.
    EXPECT_EQ(phone->count(MessageType::pong), 1u);
    EXPECT_FALSE(f.engine->streaming());
}
