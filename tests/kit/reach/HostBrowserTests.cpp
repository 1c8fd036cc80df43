/*
 * Runs a host browser against a fake mDNS network and compares the lists it reports with the list
 * it keeps. Results travel over two hand-driven queues, the browse queue and then the main queue,
 * so a test has to drain them before it can expect a report. The delay before a restart passes
 * only when a test advances the main queue. The fixture's callback records each reported list,
 * which is how tests tell a missing report from an empty one.
 */
#include "kit/reach/HostBrowser.hpp"

#include "kit/base/ManualQueue.hpp"
#include "platform/discovery/FakeMdnsNetwork.hpp"

#include <gtest/gtest.h>

namespace vel {
namespace {

BonjourService hostService(const std::string& name, const std::string& tag) {
    return HostAdvertisement::service(name, tag);
}

std::vector<std::string> namesOf(const std::vector<DiscoveredHost>& hosts) {
    std::vector<std::string> names;
    for (const auto& h : hosts) names.push_back(h.name);
    return names;
}

class HostBrowserTest : public ::testing::Test {
protected:
    void drain() {
        // Work on one queue can post to the other, so a single pass may leave something behind.
        // The loop ends when a pass over both queues has run nothing.
        while (browseQueue->runUntilIdle() + main.runUntilIdle() > 0) {
        }
    }
    void advance(double s) {
        // A restart falls due on the main queue; the drain that follows lets the work it sets off
        // on the browse queue come back as well.
        main.advance(seconds(s));
        drain();
    }
    void startBrowsing() {
        browser->start([this](const std::vector<DiscoveredHost>& hosts) { changes.push_back(hosts); });
        drain();
    }

    ManualQueue main{"main"};
    std::shared_ptr<ManualQueue> browseQueue = std::make_shared<ManualQueue>("velmora.browser");
    std::shared_ptr<FakeMdnsNetwork> network = FakeMdnsNetwork::make();
    // Built from the queues and the network above, so it has to be declared after them: members
    // are initialised in the order they are declared.
    std::shared_ptr<HostBrowser> browser = HostBrowser::make(main, FakeServiceBrowser::factory(network), browseQueue);
    std::vector<std::vector<DiscoveredHost>> changes;
};

TEST_F(HostBrowserTest, ListsHostsByNameInByteOrderWithTheirTags) {
    network->publish(hostService("beta", "bbbbbbbbbbbbbbbb"), 7701, "192.168.1.21");
    network->publish(hostService("Alpha", "aaaaaaaaaaaaaaaa"), 7701, "192.168.1.20");
    network->publish(hostService("alpha", "cccccccccccccccc"), 7702, "192.168.1.22");
    network->publish(hostService("Zed", "dddddddddddddddd"), 7701, "192.168.1.23");
    startBrowsing();

    // Stops the test here if nothing was reported, because back() on an empty vector is undefined.
    ASSERT_FALSE(changes.empty());
    // Byte order puts capitals before small letters, so Zed (0x5a) comes ahead of alpha (0x61).
    EXPECT_EQ(namesOf(browser->hosts()), (std::vector<std::string>{"Alpha", "Zed", "alpha", "beta"}));
    EXPECT_EQ(changes.back(), browser->hosts());

    const auto found = browser->host("cccccccccccccccc");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "alpha");
    // The id joins name and tag with a bar, so two hosts of the same name but different tags keep
    // different ids.
    EXPECT_EQ(found->id(), "alpha|cccccccccccccccc");
    EXPECT_EQ(found->endpoint.host().text, "192.168.1.22");
    EXPECT_EQ(found->endpoint.port(), 7702);
    EXPECT_TRUE(found->endpoint.isService());
    EXPECT_FALSE(browser->host("eeeeeeeeeeeeeeee"));
}

TEST_F(HostBrowserTest, AHostWithoutTxtRecordHasNoTagAndIsNeverFoundByOne) {
    network->publish({"Bare", "_velmora._tcp", "", {}}, 7701);
    network->publish({"Other", "_velmora._tcp", "", TxtRecord{{{"v", "1"}}}}, 7701);
    // Has a tag but another service type, so it must not turn up in the list.
    network->publish({"Printer", "_ipp._tcp", "", TxtRecord{{{"tag", "x"}}}}, 631);
    startBrowsing();

    ASSERT_EQ(namesOf(browser->hosts()), (std::vector<std::string>{"Bare", "Other"}));
    EXPECT_EQ(browser->hosts()[0].lanTag, std::nullopt);
    // The bar stays even when there is no tag to put behind it.
    EXPECT_EQ(browser->hosts()[0].id(), "Bare|");
    EXPECT_EQ(browser->hosts()[1].lanTag, std::nullopt);
    // A missing tag is not an empty tag: looking for the empty string must not return Bare or
    // Other.
    EXPECT_FALSE(browser->host(""));
}

TEST_F(HostBrowserTest, FollowsChangesWhileBrowsingAndStopsReportingAfterStop) {
    startBrowsing();
    // A browse that finds nothing makes no report, so the first recorded list below is the one
    // with Studio.
    EXPECT_TRUE(changes.empty());
    const int studio = network->publish(hostService("Studio", "0123456789abcdef"), 7701);
    drain();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(namesOf(changes.back()), std::vector<std::string>{"Studio"});

    network->withdraw(studio);
    drain();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(browser->hosts().empty());

    network->publish(hostService("Desk", "1111111111111111"), 7701);
    // A list already on its way when the browse stops is not delivered.
    browseQueue->runUntilIdle();
    // Only the browse queue has run since Desk was published, so its list is still waiting for the
    // main queue. The drain below runs that queue, and the count must stay at two.
    browser->stop();
    drain();
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_FALSE(browser->isBrowsing());
    EXPECT_EQ(network->browsesRunning(), 0);
    network->publish(hostService("Late", "2222222222222222"), 7701);
    drain();
    EXPECT_EQ(changes.size(), 2u);
}

// Stopping ends the reports but does not clear the list, so hosts() still answers afterwards.
TEST_F(HostBrowserTest, StopKeepsTheLastList) {
    network->publish(hostService("Studio", "0123456789abcdef"), 7701);
    startBrowsing();
    browser->stop();
    EXPECT_EQ(namesOf(browser->hosts()), std::vector<std::string>{"Studio"});
}

TEST_F(HostBrowserTest, AFailedBrowseReportsAnEmptyListAndStartsAgainOneSecondLater) {
    network->publish(hostService("Studio", "0123456789abcdef"), 7701);
    startBrowsing();
    ASSERT_EQ(changes.size(), 1u);

    network->failBrowses("daemon went away");
    drain();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes.back().empty());
    // The report is empty, yet hosts() keeps the last list. Code that reads hosts() during an
    // outage sees different hosts from code that follows the callback.
    EXPECT_EQ(namesOf(browser->hosts()), std::vector<std::string>{"Studio"});
    EXPECT_EQ(network->browsesStarted(), 1);

    // The two steps hold the delay from both sides: after 0.999 seconds nothing has started, and
    // the last 0.001 completes the second.
    advance(0.999);
    EXPECT_EQ(network->browsesStarted(), 1);
    advance(0.001);
    EXPECT_EQ(network->browsesStarted(), 2);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(namesOf(changes.back()), std::vector<std::string>{"Studio"});
}

TEST_F(HostBrowserTest, WithoutADaemonItTriesAgainEverySecondUntilOneAnswers) {
    network->setDaemonRunning(false);
    network->publish(hostService("Studio", "0123456789abcdef"), 7701);
    startBrowsing();
    // Each failed try makes a report of its own: one at the start and one after each of the next
    // two seconds, which gives the three expected below.
    EXPECT_EQ(changes.size(), 1u);
    advance(1);
    advance(1);
    EXPECT_EQ(network->browsesStarted(), 0);  // the fake counts only browses that reach a daemon
    EXPECT_EQ(changes.size(), 3u);
    network->setDaemonRunning(true);
    advance(1);
    EXPECT_EQ(namesOf(changes.back()), std::vector<std::string>{"Studio"});
    EXPECT_EQ(namesOf(browser->hosts()), std::vector<std::string>{"Studio"});
}

TEST_F(HostBrowserTest, NoRestartAfterAStopOrANewStartInBetween) {
    startBrowsing();
    network->failBrowses("gone");
    drain();
    // The failure has already planned a restart, so the stop must also call that off. Otherwise
    // the two seconds below would bring a second browse.
    browser->stop();
    advance(2);
    EXPECT_EQ(network->browsesStarted(), 1);
    EXPECT_FALSE(browser->isBrowsing());

    startBrowsing();
    network->failBrowses("gone");
    drain();
    startBrowsing();  // a start of its own within the second
    // Counts the whole test: the start before the stop, the start after it, and the one just made.
    EXPECT_EQ(network->browsesStarted(), 3);
    advance(2);
    // A restart left over from the second failure would make this four, with two browses running
    // side by side.
    EXPECT_EQ(network->browsesStarted(), 3);
    EXPECT_EQ(network->browsesRunning(), 1);
}

TEST_F(HostBrowserTest, DestroyingTheBrowserEndsItsBrowseAndPendingRestart) {
    startBrowsing();
    network->failBrowses("gone");
    drain();
    const auto changesBefore = changes.size();
    // Letting go of this reference must be enough to destroy the browser. A planned restart that
    // owned the browser would keep it alive and browse again within the two seconds.
    browser.reset();
    advance(2);
    EXPECT_EQ(network->browsesStarted(), 1);
    EXPECT_EQ(changes.size(), changesBefore);

    browser = HostBrowser::make(main, FakeServiceBrowser::factory(network), browseQueue);
    startBrowsing();
    EXPECT_EQ(network->browsesRunning(), 1);
    browser.reset();
    // Checked without a drain, so the browse has to end during the destruction itself and not in
    // work posted for later.
    EXPECT_EQ(network->browsesRunning(), 0);
}

TEST(HostBrowserListTest, KeepsEveryServiceResultAndSkipsOtherKinds) {
    const auto service = [](std::string name, std::string address) {
        return NetworkEndpoint{NetworkEndpoint::Service{std::move(name), "_velmora._tcp", "local",
                                                        NetworkHost::parse(address), 7701}};
    };
    const std::vector<BrowseResult> results{
        {service("Studio", "192.168.1.20"), TxtRecord{{{"tag", "a"}}}},
        {NetworkEndpoint::hostPort("192.168.1.30", 7701), TxtRecord{{{"tag", "b"}}}},
        {service("Studio", "192.168.1.21"), std::nullopt},
        {service("Desk", "192.168.1.22"), TxtRecord{{{"Tag", "c"}}}},
    };
    // Four results go in and three come out: the plain host and port is dropped, although its
    // record has a tag.
    const auto list = HostBrowser::hostList(results);
    ASSERT_EQ(list.size(), 3u);
    // Desk comes in third among the services but sorts first, and its key is found although it is
    // written Tag.
    EXPECT_EQ(list[0].name, "Desk");
    EXPECT_EQ(list[0].lanTag, "c");
    // Same name, nothing merged, and the order they came in.
    EXPECT_EQ(list[1].endpoint.host().text, "192.168.1.20");
    EXPECT_EQ(list[1].lanTag, "a");
    EXPECT_EQ(list[2].endpoint.host().text, "192.168.1.21");
    EXPECT_EQ(list[2].lanTag, std::nullopt);
    // Equal names do not make equal hosts; the endpoint and the tag count too.
    EXPECT_NE(list[1], list[2]);
}

}  // namespace
}  // namespace vel
