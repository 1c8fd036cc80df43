/*
 * Drives the real Avahi advertiser and browser with no daemon to reach, and checks what they
 * report, log and retry. Avahi's failures arrive from its own thread in real time, while the code
 * under test does its work on a `ManualQueue` that the test has to pump. The helpers therefore mix
 * both clocks: `runUntil` waits in real time, and `queue.advance` moves the retry timer by hand.
 */
#include "kit/base/Log.hpp"
#include "kit/base/ManualQueue.hpp"
#include "kit/reach/HostBrowser.hpp"
#include "platform/discovery/Advertiser.hpp"
#include "platform/discovery/AvahiServiceBrowser.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vel {
namespace {

using namespace std::chrono_literals;

// Log lines as they are written, from any thread.
struct LogLines {
    LogLines() {
        Log::setSink([this](std::string_view, std::string_view line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
        });
    }
    // The sink holds `this`, so it has to be taken out before the mutex and the lines are
    // destroyed.
    ~LogLines() { Log::setSink({}); }
    // Returns copies made under the lock, because another thread may add lines while the caller
    // reads the result.
    std::vector<std::string> matching(const std::string& text) {
        std::lock_guard lock(mutex);
        std::vector<std::string> found;
        for (const auto& line : lines) {
            if (line.find(text) != std::string::npos) found.push_back(line);
        }
        return found;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Runs the queue until `done` holds or the time is up.
template <typename Condition>
bool runUntil(ManualQueue& queue, Condition done, std::chrono::milliseconds limit = 5s) {
    // The limit is real time, since the awaited event is posted by another thread. The loop sleeps
    // only when the queue had nothing to run, and `done` is checked at least once, even with a
    // limit of zero.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (queue.runUntilIdle() == 0) std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Points Avahi's D-Bus connection at a socket where nothing listens. Each
// case runs in a process of its own, so the environment is the case's own.
class AvahiWithoutDaemonTest : public ::testing::Test {
protected:
    // The folder is a member and so exists before this body runs. The variable has to be set
    // before a test makes its advertiser or browser, which connect later.
    AvahiWithoutDaemonTest() {
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (folder.path / "no-bus-here").string()).c_str(), 1);
    }

    testing::TempFolder folder;
    LogLines log;
    ManualQueue queue{"velmora.host"};
    std::vector<AdvertiserStatus> statuses;
};

TEST_F(AvahiWithoutDaemonTest, AdvertiserSaysOnceThatItIsNotAvailableAndRunsOn) {
    auto advertiser = makeAvahiAdvertiser(queue, [this](const AdvertiserStatus& s) { statuses.push_back(s); });
    advertiser->start(HostAdvertisement::service("Studio", "0123456789abcdef"), 7701);
    ASSERT_TRUE(runUntil(queue, [&] { return advertiser->status().state == AdvertiserStatus::State::unavailable; }));
    EXPECT_EQ(advertiser->status().reason, "no Avahi daemon is running");

    // Stopping and starting again makes the advertiser fail a second time, which is what shows
    // that the log line is not repeated.
    advertiser->stop();
    ASSERT_TRUE(runUntil(queue, [&] { return advertiser->status().state == AdvertiserStatus::State::stopped; }));
    advertiser->start(HostAdvertisement::service("Studio", "0123456789abcdef"), 7702);
    ASSERT_TRUE(runUntil(queue, [&] { return advertiser->status().state == AdvertiserStatus::State::unavailable; }));
    // Unavailable, stopped, unavailable: each change of state is reported, though the reason is
    // logged once.
    EXPECT_EQ(statuses.size(), 3u);
    EXPECT_EQ(log.matching("LAN advertising is not available"),
              std::vector<std::string>{"LAN advertising is not available: no Avahi daemon is running"});

    // Reports still on their way when the advertiser goes are dropped.
    advertiser->start(HostAdvertisement::service("Studio", "0123456789abcdef"), 7703);
    // Destroyed right after the start, before the queue runs again. A late report would make a
    // fourth status.
    advertiser.reset();
    queue.runUntilIdle();
    EXPECT_EQ(statuses.size(), 3u);
}

TEST_F(AvahiWithoutDaemonTest, BrowseFailsAndTheBrowserTriesAgainEachSecond) {
    // Browsing has a queue of its own next to the one the results arrive on, so waiting for a
    // change means pumping both.
    auto browseQueue = std::make_shared<ManualQueue>("velmora.browser");
    auto browser = HostBrowser::make(queue, makeAvahiServiceBrowser, browseQueue);
    std::vector<std::vector<DiscoveredHost>> changes;
    browser->start([&](const auto& hosts) { changes.push_back(hosts); });
    // The failure comes from Avahi's thread, in real time.
    const auto waitForChanges = [&](std::size_t count, std::chrono::milliseconds limit = 5s) {
        // The condition runs the browse queue as a side effect of each check, and `runUntil` then
        // runs the main one.
        return runUntil(
            queue,
            [&] {
                browseQueue->runUntilIdle();
                return changes.size() >= count;
            },
            limit);
    };
    ASSERT_TRUE(waitForChanges(1));
    EXPECT_TRUE(changes[0].empty());
    // 0.9 s on the manual clock is short of the one second pause, and the next 0.1 s completes it.
    // The 300 ms is real time, giving Avahi's thread a chance to fail again if a try had been made
    // too early.
    queue.advance(seconds(0.9));
    EXPECT_FALSE(waitForChanges(2, 300ms));
    queue.advance(seconds(0.1));
    ASSERT_TRUE(waitForChanges(2));
    EXPECT_TRUE(browser->isBrowsing());
    browser->stop();
    // The same second that led to a retry before must lead to none after `stop`.
    queue.advance(seconds(1));
    EXPECT_FALSE(waitForChanges(3, 300ms));
}

}  // namespace
}  // namespace vel
