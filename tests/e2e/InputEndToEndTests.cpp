// The real headless host on a private X display, driven by the kit's own
// phone client: what the phone presses, types and clicks reaches a window
// on that display.

#include "kit/base/SerialQueue.hpp"
#include "kit/client/VelClient.hpp"
#include "kit/keyboard/MacKeyCode.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/XProbeWindow.hpp"
#include "tests/support/XvfbDisplay.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// The phone's states, for the test thread.
class States {
public:
    // Appends a state under the lock, then wakes every waiter. The inner block ends first, so a
    // woken thread does not find the mutex still held.
    void push(std::string state) {
        {
            std::lock_guard lock(mutex_);
            states_.push_back(std::move(state));
        }
        changed_.notify_all();
    }
    // Searches the whole history and not just the newest state, so one that came and went before
    // the call still counts. States are never removed, so waiting twice for the same prefix does
    // not prove that it happened twice. Gives false after 15 s.
    bool waitFor(const std::string& prefix) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 15s, [&] {
            return std::any_of(states_.begin(), states_.end(), [&](const auto& s) { return s.starts_with(prefix); });
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> states_;
};

TEST(InputEndToEnd, keysTextAndClicksFromThePhoneReachAWindowOnTheDisplay) {
    auto display = XvfbDisplay::start();
    if (!display) {
        const char* ci = std::getenv("CI");
        // On CI a display that will not start is a failure, since a skip there would quietly drop
        // the test; on a developer's machine it only skips.
        if (ci && std::string(ci) == "true") FAIL() << "Xvfb did not start";
        GTEST_SKIP() << "no Xvfb";
    }
    auto probe = XProbeWindow::open(display->name());
    ASSERT_TRUE(probe);

    TempFolder home;
    auto host = startDesktopHost(display->name(), home.path);
    const auto port = listenerPort(host);
    ASSERT_TRUE(port);
    const auto endpoint = NetworkEndpoint::hostPort("127.0.0.1", *port);

    auto queue = std::make_shared<SerialQueue>("velmora.client");
    auto phone = VelClient::make({VelCrypto::newID(), "Test Phone"}, {queue, Connector::tcp(*queue)});
    States states;
    std::optional<PairedHost> paired;
    std::mutex pairedMutex;
    phone->onState = [&](const ClientState& s) { states.push(describe(s)); };
    phone->onPaired = [&](const PairedHost& h) {
        std::lock_guard lock(pairedMutex);
        paired = h;
    };
    // Pairing is a connection of its own, which closes once it has succeeded. The host it delivers
    // through onPaired is what the second connection, the session, is opened with.
    phone->pair(endpoint);
    ASSERT_TRUE(states.waitFor("closed(paired)"));
    ClientInfo wishes;
    wishes.deviceName = "Test Phone";
    wishes.viewportWidth = 1170;
    wishes.viewportHeight = 2532;
    wishes.appVersion = "e2e";
    {
        std::lock_guard lock(pairedMutex);
        ASSERT_TRUE(paired);
        phone->connect(*paired, ClientRoute::direct(endpoint), wishes);
    }
    ASSERT_TRUE(states.waitFor("connected("));
    ASSERT_TRUE(host.waitForLine("session started with Test Phone", 10s));

    namespace K = MacKeyCode;
    // Shift is held around the first letter only, which makes "H" and then "i". The rest, with its
    // leading space, goes as text rather than as key codes, and both must arrive in one run: "Hi
    // café €".
    phone->send(InputEvent::Key{K::shift, true});
    phone->send(InputEvent::Key{K::h, true});
    phone->send(InputEvent::Key{K::h, false});
    phone->send(InputEvent::Key{K::shift, false});
    phone->send(InputEvent::Key{K::i, true});
    phone->send(InputEvent::Key{K::i, false});
    phone->send(InputEvent::Text{" caf\xC3\xA9 \xE2\x82\xAC"});
    // The button events carry no position, so the move has to go first: the click lands where the
    // pointer is.
    phone->send(InputEvent::MoveTo{0.25f, 0.25f});
    phone->send(InputEvent::Button{MouseButton::right, true});
    phone->send(InputEvent::Button{MouseButton::right, false});
    EXPECT_TRUE(probe->waitForTyped("Hi caf\xC3\xA9 \xE2\x82\xAC")) << probe->typed();
    // X numbers the right button 3. Its release is the last event sent, so once it is seen the
    // press is already in the list that is copied next.
    EXPECT_TRUE(probe->waitFor([](const std::vector<ProbeEvent>& events) {
        return std::any_of(events.begin(), events.end(), [](const ProbeEvent& e) {
            return e.kind == ProbeEvent::Kind::buttonRelease && e.detail == 3;
        });
    }));
    // The test pattern's display is 1440 × 900; a quarter of it.
    const auto events = probe->events();
    const auto click = std::find_if(events.begin(), events.end(),
                                    [](const ProbeEvent& e) { return e.kind == ProbeEvent::Kind::buttonPress; });
    // Stops here when no press was found, as the iterator is dereferenced below.
    ASSERT_NE(click, events.end());
    EXPECT_EQ(click->x, 360);
    EXPECT_EQ(click->y, 225);
    EXPECT_TRUE(host.waitForLine("Input: 1 received, ", 5s));

    // The reference is dropped on the client's own queue, and sync returns only when that is done,
    // before the host is told to stop.
    queue->sync([&] { phone.reset(); });
    host.signal(SIGTERM);
    EXPECT_EQ(host.wait(10s), 0);
    if (::testing::Test::HasFailure())
        for (const auto& line : host.linesSeen()) std::cout << "host: " << line << std::endl;
}

}  // namespace
