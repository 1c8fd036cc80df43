/*
 * Runs a served D-Bus object against private buses and checks both ends of it. The tests ask the
 * bus daemon who owns the name, poll until the answer changes, then send calls through
 * `PrivateBuses` and read what the handlers pushed into an `Inbox`. Handlers run on their own
 * `SerialQueue`, so the inbox is what carries results back to the test thread. The handle returned
 * by `serve` decides how long the name is held, and must therefore outlive the calls.
 */
#include "kit/base/SerialQueue.hpp"
#include "platform/dbus/DbusBus.hpp"
#include "tests/support/Inbox.hpp"
#include "tests/support/PrivateBuses.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

const DbusBus::ServedObject served{"org.example.Served", "/Served", "org.example.Served", {"Ping", "Pong"}};

// A send that gives no answer counts as not owned, the same as a reply without "true".
bool nameOwned(PrivateBuses& buses) {
    const auto answer = buses.send(false, {"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus.NameHasOwner", "string:" + served.name});
    return answer && answer->find("true") != std::string::npos;
}

// Polls 200 times with 50 ms between, so about ten seconds plus the time the checks take. The last
// check catches a condition that came true during the final sleep.
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

}  // namespace

TEST(DbusService, ServesItsMethodsUnderItsNameUntilDropped) {
    VELMORA_START_BUSES(buses);
    auto bus = DbusBus::open(DbusBus::Kind::session);
    ASSERT_TRUE(bus->available());
    auto handlers = std::make_shared<SerialQueue>("test.handlers");
    Inbox calls;
    auto service = bus->serve(served, handlers, [&](const std::string& method) {
        EXPECT_TRUE(handlers->isCurrent());
        calls.push(method);
    });
    // `serve` may return before the bus has granted the name, and a call sent too early would find
    // nobody to answer it.
    ASSERT_TRUE(eventually([&] { return nameOwned(*buses); }));

    // Each call is answered, and reaches the handler by its name.
    for (const std::string method : {"Pong", "Ping"}) {
        EXPECT_TRUE(buses->send(false, {"--dest=" + served.name, served.path, served.interface + "." + method}));
    }
    EXPECT_TRUE(calls.waitFor([](const auto& e) { return e.size() == 2; }));
    // The calls go out in the opposite order to the list in `served`, so this order can only come
    // from the calls themselves.
    EXPECT_EQ(calls.snapshot(), (std::vector<std::string>{"Pong", "Ping"}));
    // A method it does not have is refused.
    EXPECT_FALSE(buses->send(false, {"--dest=" + served.name, served.path, served.interface + ".Other"}));

    // Assigning an empty handle destroys the old one, which gives the name back. The release is
    // polled for as well.
    service = {};
    EXPECT_TRUE(eventually([&] { return !nameOwned(*buses); }));
    EXPECT_FALSE(buses->send(false, {"--dest=" + served.name, served.path, served.interface + ".Ping"}));
}

TEST(DbusService, ANameSomeoneElseHoldsIsNotTaken) {
    VELMORA_START_BUSES(buses);
    auto first = DbusBus::open(DbusBus::Kind::session);
    auto second = DbusBus::open(DbusBus::Kind::session);
    auto handlers = std::make_shared<SerialQueue>("test.handlers");
    Inbox calls;
    // `kept` has to stay alive to the end: dropping it would free the name for others.
    auto kept = first->serve(served, handlers, [&](const std::string& method) { calls.push("first " + method); });
    ASSERT_TRUE(eventually([&] { return nameOwned(*buses); }));
    auto refused = second->serve(served, handlers, [&](const std::string& method) { calls.push("second " + method); });
    // The refusal is settled once the second bus thread has run past it.
    second->run([&] { calls.push("settled"); });
    ASSERT_TRUE(calls.waitFor("settled"));
    EXPECT_TRUE(buses->send(false, {"--dest=" + served.name, served.path, served.interface + ".Ping"}));
    EXPECT_TRUE(calls.waitFor("first Ping"));
    // Meaningful only after "first Ping" has arrived, since by then the one call sent has been
    // delivered.
    EXPECT_EQ(calls.count("second Ping"), 0u);
}
