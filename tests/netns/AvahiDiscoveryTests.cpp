// The real Avahi advertiser and browser against a real daemon. These run
// only through tools/mdns-namespace, inside a network namespace of their
// own, so that no mDNS packet leaves the machine.
#include "kit/base/Log.hpp"
#include "kit/base/ManualQueue.hpp"
#include "kit/base/SerialQueue.hpp"
#include "kit/reach/HostBrowser.hpp"
#include "kit/reach/NetworkAddress.hpp"
#include "platform/discovery/Advertiser.hpp"
#include "platform/discovery/AvahiServiceBrowser.hpp"

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vel {
namespace {

using namespace std::chrono_literals;

// Default limit for one wait. It matters only when something fails, since a wait ends as soon as
// its condition holds. The restart test passes 30s for the waits that need longer.
constexpr auto patience = 15s;

// Fixture for advertisers and a browser that share the queue `main`. That queue moves on only when
// a test drives it, so results have to be awaited through runUntil rather than read straight after
// a call.
class AvahiDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* inside = std::getenv("VELMORA_MDNS_NAMESPACE");
        if (!inside || std::string(inside) != "1") {
            GTEST_FAIL() << "run through tools/mdns-namespace: mDNS must not leave the machine";
        }
        browser = HostBrowser::make(main, makeAvahiServiceBrowser, browseQueue);
    }

    void TearDown() override {
        // The browser is null when SetUp failed: googletest then skips the test body but still
        // calls TearDown.
        if (browser) browser->stop();
        // The advertisers go before the last run of main, so that work they leave on the queue is
        // done while the fixture still exists.
        advertisers.clear();
        main.runUntilIdle();
    }

    // Runs the main queue in real time until `done` holds.
    template <typename Condition>
    bool runUntil(Condition done, std::chrono::steady_clock::duration limit = patience) {
        // The condition is tested before the deadline, so one that already holds returns true
        // without touching the queue. Otherwise each round moves main on by 10ms and sleeps for at
        // least as long, about 1500 rounds at most for the 15s default.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Virtual time follows real time, for the browser's restarts.
            main.advance(std::chrono::duration_cast<Duration>(10ms));
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    // The returned reference is to the heap object that the unique_ptr owns, so it stays valid
    // when a second advertiser makes the vector grow. Wait for the state `advertising` before
    // relying on status().name, because the name can still change.
    Advertiser& advertise(const std::string& name, const std::string& tag, std::uint16_t port) {
        advertisers.push_back(makeAvahiAdvertiser(main));
        advertisers.back()->start(HostAdvertisement::service(name, tag), port);
        return *advertisers.back();
    }

    void browse() {
        browser->start([](const auto&) {});
    }

    std::vector<std::string> names() const {
        std::vector<std::string> list;
        for (const auto& host : browser->hosts()) list.push_back(host.name);
        return list;
    }

    // Declared first and so destroyed last, since the browser and the advertisers below are both
    // made with it.
    ManualQueue main{"main"};
    std::shared_ptr<SerialQueue> browseQueue = std::make_shared<SerialQueue>("velmora.browser");
    std::shared_ptr<HostBrowser> browser;
    std::vector<std::unique_ptr<Advertiser>> advertisers;
};

TEST_F(AvahiDiscoveryTest, AnAdvertisedHostIsFoundByItsTagAndReachedDirectly) {
    asio::io_context io;
    // Port 0 lets the system pick a free port. The acceptor listens from here on, so the
    // advertised port really answers.
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::tcp::v4(), 0});
    const auto port = acceptor.local_endpoint().port();

    auto& advertiser = advertise("Studio", "0123456789abcdef", port);
    ASSERT_TRUE(runUntil([&] { return advertiser.status().state == AdvertiserStatus::State::advertising; }))
        << "status " << static_cast<int>(advertiser.status().state) << " " << advertiser.status().reason;
    EXPECT_EQ(advertiser.status().name, "Studio");

    browse();
    // The IPv6 sighting can be resolved first on a busy machine; the IPv4 one
    // takes its place once it comes.
    ASSERT_TRUE(runUntil([&] {
        // The lookup is empty until the host is seen, so `found` is tested first. std::get would
        // throw if the endpoint held anything but a Service.
        const auto found = browser->host("0123456789abcdef");
        return found && std::get<NetworkEndpoint::Service>(found->endpoint.value).host.kind == NetworkHost::Kind::ipv4;
    }));
    // A copy, which keeps the `service` reference below valid whatever the browser does to its
    // list.
    const auto host = *browser->host("0123456789abcdef");
    EXPECT_EQ(host.name, "Studio");
    EXPECT_EQ(host.id(), "Studio|0123456789abcdef");
    const auto& service = std::get<NetworkEndpoint::Service>(host.endpoint.value);
    EXPECT_EQ(service.type, "_velmora._tcp");
    EXPECT_EQ(service.domain, "local");
    EXPECT_EQ(service.port, port);
    EXPECT_TRUE(NetworkAddress::isLocal(host.endpoint));
    // Seen on loopback and on both ends of the veth pair, it is still one host.
    EXPECT_EQ(names(), std::vector<std::string>{"Studio"});

    asio::ip::tcp::socket socket(io);
    // One thread can do both ends: the kernel completes the connection for a listening socket, and
    // accept() then picks it up.
    socket.connect({asio::ip::make_address(service.host.text), service.port});
    auto accepted = acceptor.accept();
    EXPECT_TRUE(accepted.is_open());
}

TEST_F(AvahiDiscoveryTest, TheTxtRecordArrivesAsAdvertisedInOrder) {
    advertise("Studio", "0123456789abcdef", 7701);
    std::mutex mutex;
    std::vector<BrowseResult> seen;
    auto browse = makeAvahiServiceBrowser(browseQueue, "_velmora._tcp");
    // The callback can run on another thread than the test, so `seen` is shared under the mutex.
    // Both are declared before the browser and outlive this handle to it.
    browse->start({[&](std::vector<BrowseResult> results) {
                       std::lock_guard lock(mutex);
                       seen = std::move(results);
                   },
                   [](const std::string&) {}});
    ASSERT_TRUE(runUntil([&] {
        std::lock_guard lock(mutex);
        return !seen.empty();
    }));
    browse->cancel();
    // Taken after the cancel, so that a callback still at work can get the mutex and finish.
    std::lock_guard lock(mutex);
    ASSERT_TRUE(seen[0].txt);
    // The test hands over the tag alone; the entry `v` is added by HostAdvertisement::service.
    // Comparing vectors checks the order and that there is nothing more.
    const std::vector<TxtRecord::Entry> expected{{"tag", "0123456789abcdef"}, {"v", "1"}};
    EXPECT_EQ(seen[0].txt->entries, expected);
}

TEST_F(AvahiDiscoveryTest, ASecondHostOfTheSameNameGetsANumberAndBothAreListed) {
    auto& first = advertise("Studio", "1111111111111111", 7701);
    // The first host must hold the name before the second asks for it, or either of them could end
    // up with the number.
    ASSERT_TRUE(runUntil([&] { return first.status().state == AdvertiserStatus::State::advertising; }));
    auto& second = advertise("Studio", "2222222222222222", 7702);
    ASSERT_TRUE(runUntil([&] { return second.status().state == AdvertiserStatus::State::advertising; }));
    EXPECT_EQ(second.status().name, "Studio #2");

    browse();
    ASSERT_TRUE(runUntil([&] { return browser->hosts().size() == 2; }));
    EXPECT_EQ(names(), (std::vector<std::string>{"Studio", "Studio #2"}));
    // The tag ties the new name to the second host, which the list of names alone does not show.
    EXPECT_EQ(browser->host("2222222222222222")->name, "Studio #2");
}

TEST_F(AvahiDiscoveryTest, StoppingWithdrawsTheHostAndStartingAgainBringsItBack) {
    auto& advertiser = advertise("Studio", "0123456789abcdef", 7701);
    browse();
    ASSERT_TRUE(runUntil([&] { return browser->hosts().size() == 1; }));
    advertiser.stop();
    // The list has to empty before the restart, or the old entry could satisfy the next wait for
    // one host.
    ASSERT_TRUE(runUntil([&] { return browser->hosts().empty(); }));
    EXPECT_EQ(advertiser.status().state, AdvertiserStatus::State::stopped);

    // The same advertiser and tag with another name and port, so a leftover of the first record
    // would show.
    advertiser.start(HostAdvertisement::service("Desk", "0123456789abcdef"), 7702);
    ASSERT_TRUE(runUntil([&] { return browser->hosts().size() == 1; }));
    EXPECT_EQ(browser->hosts()[0].name, "Desk");
    EXPECT_EQ(browser->hosts()[0].endpoint.port(), 7702);
}

TEST_F(AvahiDiscoveryTest, BothSidesComeBackWhenTheDaemonRestarts) {
    std::vector<std::string> lines;
    std::mutex mutex;
    // Log lines may come from any thread, hence the mutex around `lines`.
    Log::setSink([&](std::string_view, std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    });
    auto& advertiser = advertise("Studio", "0123456789abcdef", 7701);
    browse();
    ASSERT_TRUE(runUntil([&] { return browser->hosts().size() == 1; }));

    // Option -k stops the running daemon, and -c below exits with 0 as long as one is running.
    ASSERT_EQ(std::system("avahi-daemon -k"), 0);
    ASSERT_TRUE(runUntil([&] { return advertiser.status().state == AdvertiserStatus::State::unavailable; }));
    const char* daemon = std::getenv("VELMORA_AVAHI_DAEMON");
    // Checked before use, because building a std::string from a null pointer is undefined.
    ASSERT_TRUE(daemon);
    // Wait for the old daemon to be gone before its successor starts.
    ASSERT_TRUE(runUntil([] { return std::system("avahi-daemon -c") != 0; }));
    ASSERT_EQ(std::system((std::string(daemon) + " -D").c_str()), 0);

    ASSERT_TRUE(runUntil([&] { return advertiser.status().state == AdvertiserStatus::State::advertising; }, 30s));
    ASSERT_TRUE(runUntil([&] { return browser->host("0123456789abcdef").has_value(); }, 30s));
    // The sink refers to local variables, so it is removed before they go out of scope.
    Log::setSink({});
    // The notice must appear exactly once, however often the advertiser tries while the daemon is
    // away.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const auto& line) { return line.starts_with("LAN advertising is not available"); }),
              1);
}

}  // namespace
}  // namespace vel
