/*
 * Exercises power assertions, screen locking and bus access over private D-Bus buses, with mocked
 * services in place of logind and the desktop's screen saver. The first argument of send and
 * startMock picks the system bus when true and the session bus when false. A Locking object joins
 * both buses to the code under test on a serial queue and writes lock answers and state changes as
 * text into one inbox, which tests wait on. Two cases need no private bus: one points the system
 * bus address at nothing, the other only sorts a list.
 */
#include "kit/base/SerialQueue.hpp"
#include "platform/dbus/DbusBus.hpp"
#include "platform/display/FakeDisplaySession.hpp"
#include "platform/power/MachineState.hpp"
#include "platform/power/PowerAssertion.hpp"
#include "platform/session/DbusScreenLocking.hpp"
#include "tests/support/Inbox.hpp"
#include "tests/support/PrivateBuses.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <unistd.h>

using namespace vel;
using namespace vel::testing;

namespace {

constexpr const char* logind = "org.freedesktop.login1";
// Has to end in the session id given to AddSession and XDG_SESSION_ID below.
const std::string sessionPath = "/org/freedesktop/login1/session/c1";

bool eventually(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// Counts logind's inhibitors by the "struct {" that opens each entry in the printed reply; two
// entries give 2, an empty list 0. A failed call gives -1, so it cannot pass for an empty list.
int inhibitors(PrivateBuses& buses) {
    const auto answer = buses.send(true, {std::string("--dest=") + logind, "/org/freedesktop/login1",
                                          "org.freedesktop.login1.Manager.ListInhibitors"});
    if (!answer) return -1;
    int count = 0;
    for (std::size_t at = 0; (at = answer->find("struct {", at)) != std::string::npos; ++at) ++count;
    return count;
}

// logind with session c1 named by XDG_SESSION_ID.
void startLogind(PrivateBuses& buses, bool lockSetsHint) {
    ASSERT_TRUE(buses.startMock(true, logind, {"--template", "logind"}));
    ASSERT_TRUE(buses.send(true, {std::string("--dest=") + logind, "/org/freedesktop/login1",
                                  "org.freedesktop.DBus.Mock.AddSession", "string:c1", "string:seat0",
                                  "uint32:" + std::to_string(::getuid()), "string:tester", "boolean:true"}));
    // The Lock that comes with the template leaves LockedHint as it is, which gives the case of a
    // lock nobody reports. The replacement sets the hint, as a session does that really locks.
    if (lockSetsHint) {
        ASSERT_TRUE(buses.send(true, {std::string("--dest=") + logind, sessionPath, "org.freedesktop.DBus.Mock.AddMethod",
                                      "string:org.freedesktop.login1.Session", "string:Lock", "string:", "string:",
                                      "string:self.Set('org.freedesktop.login1.Session', 'LockedHint', True)"}));
    }
    ::setenv("XDG_SESSION_ID", "c1", 1);
}

// Flips the hint directly, with no Lock call, so a test can play a session that locks or unlocks
// by itself.
void setLockedHint(PrivateBuses& buses, bool locked) {
    ASSERT_TRUE(buses.send(true, {std::string("--dest=") + logind, sessionPath, "org.freedesktop.DBus.Properties.Set",
                                  "string:org.freedesktop.login1.Session", "string:LockedHint",
                                  std::string("variant:boolean:") + (locked ? "true" : "false")}));
}

// The generic mock as the desktop's screen saver.
void startScreenSaver(PrivateBuses& buses) {
    const std::string iface = "org.freedesktop.ScreenSaver";
    ASSERT_TRUE(buses.startMock(false, iface, {iface, "/org/freedesktop/ScreenSaver", iface}));
    const auto add = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--dest=" + iface, "/org/freedesktop/ScreenSaver"});
        ASSERT_TRUE(buses.send(false, arguments));
    };
    add({"org.freedesktop.DBus.Mock.AddProperty", "string:" + iface, "string:Active", "variant:boolean:false"});
    // The two empty strings are the input and output signatures. Lock first stores Active, then
    // emits the signal, so a listener that reads back on ActiveChanged finds the new value.
    add({"org.freedesktop.DBus.Mock.AddMethod", "string:" + iface, "string:Lock", "string:", "string:",
         "string:self.Set('" + iface + "', 'Active', True); self.EmitSignal('" + iface +
             "', 'ActiveChanged', 'b', [True])"});
    add({"org.freedesktop.DBus.Mock.AddMethod", "string:" + iface, "string:GetActive", "string:", "string:b",
         "string:ret = self.Get('" + iface + "', 'Active')"});
    add({"org.freedesktop.DBus.Mock.AddMethod", "string:" + iface, "string:Sleep", "string:", "string:",
         "string:import time; time.sleep(10)"});
}

struct Locking {
    // Declaration order matters: locking is built from the queue and both buses, so they come
    // first. The private buses have to be running before a Locking is made, since it opens both at
    // once.
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("test.engine");
    std::shared_ptr<DbusBus> system = DbusBus::open(DbusBus::Kind::system);
    std::shared_ptr<DbusBus> session = DbusBus::open(DbusBus::Kind::session);
    std::unique_ptr<ScreenLocking> locking = makeDbusScreenLocking(queue, system, session);
    Inbox inbox;

    ~Locking() {
        // The callbacks push into inbox, so locking is released on its queue before the members
        // go.
        queue->sync([&] { locking.reset(); });
    }
    void lock() {
        queue->async([this] {
            locking->lock([this](bool locked, const std::string& why) {
                inbox.push(locked ? "locked" : "refused: " + why);
            });
        });
    }
    void watch() {
        queue->async([this] {
            // The "state: " prefix keeps these reports apart from the answers to lock() in the
            // same inbox.
            locking->watch([this](bool locked) { inbox.push(locked ? "state: locked" : "state: unlocked"); });
        });
    }
};

}  // namespace

TEST(SessionPowerAssertion, holdsOneLogindInhibitorAndLetsItGo) {
    VELMORA_START_BUSES(buses);
    startLogind(*buses, false);
    auto system = DbusBus::open(DbusBus::Kind::system);
    auto session = DbusBus::open(DbusBus::Kind::session);
    auto hold = makeSessionPowerAssertion(PowerAssertion::Kind::preventIdleSystemSleep, "testing", system, session);
    hold->set(true);
    // A second request while the first is pending or held must not take a second inhibitor; the
    // count below stays 1.
    hold->set(true);
    ASSERT_TRUE(eventually([&] { return hold->isHeld(); }));
    EXPECT_EQ(inhibitors(*buses), 1);
    hold->set(false);
    EXPECT_TRUE(eventually([&] { return inhibitors(*buses) == 0; }));
    hold->set(true);
    ASSERT_TRUE(eventually([&] { return inhibitors(*buses) == 1; }));
    // Destroying a held assertion has to release it too, without set(false).
    hold.reset();
    EXPECT_TRUE(eventually([&] { return inhibitors(*buses) == 0; }));
}

TEST(SessionPowerAssertion, aRefusedHoldHoldsNothingAndIsTriedAgain) {
    VELMORA_START_BUSES(buses);
    auto system = DbusBus::open(DbusBus::Kind::system);
    auto session = DbusBus::open(DbusBus::Kind::session);
    auto hold = makeSessionPowerAssertion(PowerAssertion::Kind::preventSystemSleep, "lid", system, session);
    hold->set(true);
    // Wait for the refusal to be handled on the bus thread.
    std::promise<void> handled;
    system->run([&] { handled.set_value(); });
    handled.get_future().wait();
    EXPECT_FALSE(hold->isHeld());
    startLogind(*buses, false);
    // The refusal is not remembered as a hold: a repeated set(true) asks again, now with logind
    // there.
    hold->set(true);
    EXPECT_TRUE(eventually([&] { return hold->isHeld(); }));
    EXPECT_EQ(inhibitors(*buses), 1);
}

TEST(DbusScreenLocking, aLockCountsOnceTheSessionReportsIt) {
    VELMORA_START_BUSES(buses);
    startLogind(*buses, true);
    Locking l;
    l.watch();
    // Waiting for the first state makes the later "state: locked" a change and not the starting
    // state.
    ASSERT_TRUE(l.inbox.waitFor("state: unlocked"));
    l.lock();
    EXPECT_TRUE(l.inbox.waitFor("locked"));
    EXPECT_TRUE(l.inbox.waitFor("state: locked"));
}

TEST(DbusScreenLocking, anUnreportedLockFallsBackToTheScreenSaverOrFails) {
    VELMORA_START_BUSES(buses);
    startLogind(*buses, false);
    {
        Locking l;
        const auto asked = std::chrono::steady_clock::now();
        l.lock();
        ASSERT_TRUE(l.inbox.waitFor([](const auto& e) { return !e.empty(); }));
        const auto waited = std::chrono::steady_clock::now() - asked;
        // rfind with position 0 tests for a prefix, so the rest of the reason is free to vary.
        EXPECT_EQ(l.inbox.events.front().rfind("refused: the session did not report a lock within 3 s", 0), 0u)
            << l.inbox.events.front();
        EXPECT_GE(waited, std::chrono::milliseconds(2900));
    }
    startScreenSaver(*buses);
    Locking l;
    // logind still reports nothing; this time the screen saver turning active is what makes the
    // lock count.
    l.lock();
    EXPECT_TRUE(l.inbox.waitFor("locked"));
}

TEST(DbusScreenLocking, theStateFollowsLockedHintAndTheScreenSaver) {
    VELMORA_START_BUSES(buses);
    startLogind(*buses, false);
    startScreenSaver(*buses);
    Locking l;
    l.watch();
    ASSERT_TRUE(l.inbox.waitFor("state: unlocked"));
    setLockedHint(*buses, true);
    ASSERT_TRUE(l.inbox.waitFor("state: locked"));
    setLockedHint(*buses, false);
    // Looks at the last event, as "state: unlocked" is already in the inbox from the start.
    ASSERT_TRUE(l.inbox.waitFor([](const auto& e) { return e.back() == "state: unlocked"; }));
    // The hint is false again, so the screen saver alone has to bring the locked state.
    ASSERT_TRUE(buses->send(false, {"--dest=org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                    "org.freedesktop.ScreenSaver.Lock"}));
    EXPECT_TRUE(l.inbox.waitFor([](const auto& e) { return e.back() == "state: locked"; }));
}

TEST(DbusBus, aSilentServiceCostsOneTimeOut) {
    VELMORA_START_BUSES(buses);
    startScreenSaver(*buses);
    auto session = DbusBus::open(DbusBus::Kind::session);
    std::promise<DbusResult<bool>> answer;
    const auto asked = std::chrono::steady_clock::now();
    // callNow waits for the reply, so it is run through the bus and its result comes back by
    // promise. Sleep takes 10 s; a failed result in under 5 s shows that a time-out ended the
    // wait.
    session->run([&] {
        answer.set_value(session->callNow<bool>(
            {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "Sleep"}, {},
            DbusBus::nothing));
    });
    const auto result = answer.get_future().get();
    EXPECT_FALSE(result.ok());
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
}

TEST(DbusBus, withoutABusEverythingIsNeutral) {
    const auto saved = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // Copied, because setenv may invalidate the pointer getenv returned.
    const std::string keep = saved ? saved : "";
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-bus", 1);
    auto system = DbusBus::open(DbusBus::Kind::system);
    EXPECT_FALSE(system->available());
    auto machine = makeLinuxMachineState(system, std::make_shared<FakeDisplaySession>(), std::string(":velmora-none"));
    EXPECT_FALSE(machine->isLidClosed());
    EXPECT_FALSE(machine->isOnBattery());
    EXPECT_EQ(machine->awakeDisplays(std::nullopt), std::nullopt);
    EXPECT_FALSE(machine->mainDisplayAsleep());
    auto hold = makeSessionPowerAssertion(PowerAssertion::Kind::preventSystemSleep, "x", system, system);
    hold->set(true);
    EXPECT_FALSE(hold->isHeld());
    // The environment belongs to the whole process, so later tests would see the change. Unset and
    // empty differ, so a variable that was absent is removed again.
    if (saved) {
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", keep.c_str(), 1);
    } else {
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
}

TEST(MachineState, hardwareAddressesPreferInterfacesWithIPv4) {
    // Address and IPv4 flag come in separate entries, joined by interface name: eth0 and eth9 have
    // an empty address in the entry marked true. They lead the result, eth0 ahead of eth9 despite
    // the input order, followed by eth1 and usb0; wlp2s0 is left out.
    const std::vector<HardwareAddressEntry> entries{
        {"wlp2s0", "aa:00:00:00:00:05", false}, {"eth1", "aa:00:00:00:00:01", false},
        {"eth9", "aa:00:00:00:00:09", false},   {"eth9", "", true},
        {"eth0", "aa:00:00:00:00:00", false},   {"eth0", "", true},
        {"usb0", "aa:00:00:00:00:07", false},
    };
    EXPECT_EQ(chooseMacAddresses(entries), (std::vector<std::string>{"aa:00:00:00:00:00", "aa:00:00:00:00:09",
                                                                     "aa:00:00:00:00:01", "aa:00:00:00:00:07"}));
}
