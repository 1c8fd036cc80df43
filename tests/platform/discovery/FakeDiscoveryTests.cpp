/*
 * Checks that the fake advertiser and the fake browser meet through a shared `FakeMdnsNetwork`,
 * and that the advertiser reports a missing daemon with the same log text as the Avahi one. No
 * threads or real time are involved: work waits in manual queues until the test runs them.
 */
#include "kit/base/Log.hpp"
#include "kit/base/ManualQueue.hpp"
#include "kit/reach/HostBrowser.hpp"
#include "platform/discovery/FakeAdvertiser.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

TEST(FakeDiscoveryTest, WhatTheFakeAdvertiserPublishesTheBrowserFindsAtLoopback) {
    ManualQueue main;
    auto browseQueue = std::make_shared<ManualQueue>("velmora.browser");
    const auto network = FakeMdnsNetwork::make();
    // Work on one queue may post to the other, so this repeats until a full pass runs nothing on
    // either. The `+` evaluates both sides, where `||` would skip the main queue whenever the
    // browse queue had work.
    const auto drain = [&] {
        while (browseQueue->runUntilIdle() + main.runUntilIdle() > 0) {
        }
    };

    auto advertiser = FakeAdvertiser::factory(network)(main, {});
    // Published before the browser exists, so the browser has to find a service that was already
    // there.
    advertiser->start(HostAdvertisement::service("Studio", "0123456789abcdef"), 40123);
    auto browser = HostBrowser::make(main, FakeServiceBrowser::factory(network), browseQueue);
    browser->start([](const auto&) {});
    drain();
    EXPECT_EQ(advertiser->status(), (AdvertiserStatus{AdvertiserStatus::State::advertising, "Studio", {}}));
    // Looked up by the identifier given to the advertisement, not by the name "Studio".
    const auto host = browser->host("0123456789abcdef");
    ASSERT_TRUE(host);
    EXPECT_EQ(host->endpoint.description(), "Studio._velmora._tcp");
    EXPECT_EQ(host->endpoint.host().text, "127.0.0.1");
    EXPECT_EQ(host->endpoint.port(), 40123);

    advertiser->stop();
    drain();
    EXPECT_TRUE(browser->hosts().empty());
    EXPECT_EQ(advertiser->status().state, AdvertiserStatus::State::stopped);
}

TEST(FakeDiscoveryTest, WithoutADaemonTheFakeAdvertiserSaysSoOnceLikeTheRealOne) {
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view, std::string_view line) { lines.emplace_back(line); });
    ManualQueue main;
    const auto network = FakeMdnsNetwork::make();
    network->setDaemonRunning(false);
    std::vector<AdvertiserStatus> statuses;
    FakeAdvertiser advertiser(network, main, [&](const AdvertiserStatus& s) { statuses.push_back(s); });
    advertiser.start(HostAdvertisement::service("Studio", "0123456789abcdef"), 7701);
    // A repeated start with the same arguments must add neither a second status nor a second log
    // line.
    advertiser.start(HostAdvertisement::service("Studio", "0123456789abcdef"), 7701);
    main.runUntilIdle();
    // Done before the assertions: a failing `ASSERT_EQ` leaves the function at once, and the sink
    // would still refer to the destroyed `lines`.
    Log::setSink({});
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].state, AdvertiserStatus::State::unavailable);
    EXPECT_EQ(lines, std::vector<std::string>{"LAN advertising is not available: no Avahi daemon is running"});
    EXPECT_TRUE(network->published().empty());
}

}  // namespace
}  // namespace vel
