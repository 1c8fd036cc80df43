#include "host/shell/UpdateChecker.hpp"
#include "host/shell/UpdateFetcher.hpp"
#include "kit/base/ManualQueue.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempFolder.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

TEST(UpdateFeed, ReadsVersionAndSecurePageOnly) {
    EXPECT_EQ(UpdateFeed::parse(R"({"version":"2.1","page":"https://example.org/dl"})"),
              (UpdateOffer{"2.1", "https://example.org/dl"}));
    for (const char* bad : {R"({"version":"2.1","page":"http://example.org/dl"})", R"({"version":"beta","page":"https://e.org"})",
                            R"({"version":2,"page":"https://e.org"})", R"(["2.1"])", "not json"}) {
        EXPECT_EQ(UpdateFeed::parse(bad), std::nullopt) << bad;
    }
    struct Case {
        const char* offered;
        const char* running;
        bool newer;
    };
    for (const auto& c : std::vector<Case>{{"2.10", "2.9", true}, {"2.1", "2.1.0", false}, {"2.1.1", "2.1", true},
                                           {"1.9", "2.0", false}, {"3", "2.99.99", true}, {"2.1-beta", "2.0", true}}) {
        EXPECT_EQ(UpdateFeed::isNewer(c.offered, c.running), c.newer) << c.offered << " vs " << c.running;
    }
}

TEST(UpdateChecker, ScheduledFindsNotifyOncePerVersionAndUserChecksNever) {
    TempFolder folder;
    auto defaults = std::make_shared<UserDefaults>(folder.path / "defaults.json");
    auto main = std::make_shared<ManualQueue>();
    std::vector<std::string> available;
    std::vector<std::string> notified;
    std::vector<std::optional<UpdateOffer>> answers;
    bool serverAnswers = false;
    std::string feed = R"({"version":"2.1","page":"https://example.org/dl"})";
    UpdateChecker::Hooks hooks;
    hooks.onAvailable = [&](const std::string& v) { available.push_back(v); };
    hooks.notify = [&](const std::string& v, std::function<void(bool)> shown) {
        notified.push_back(v);
        shown(serverAnswers);
    };
    hooks.answerUser = [&](const std::optional<UpdateOffer>& offer) { answers.push_back(offer); };
    hooks.fetch = [&](const std::string&) { return std::optional<std::string>(feed); };
    UpdateChecker checker("https://example.org/feed", "2.0", main, main, defaults, hooks);

    checker.start();
    main->runUntilIdle();
    EXPECT_EQ(notified.size(), 1u);
    EXPECT_FALSE(defaults->text(UpdateChecker::notifiedKey)) << "nobody was told: nothing remembered";
    serverAnswers = true;
    main->advance(UpdateChecker::period);
    main->advance(UpdateChecker::period);
    EXPECT_EQ(notified, (std::vector<std::string>{"2.1", "2.1"})) << "asked again once, then remembered";
    EXPECT_EQ(defaults->text(UpdateChecker::notifiedKey), "2.1");

    feed = R"({"version":"2.2","page":"https://example.org/dl"})";
    checker.check(true);
    main->runUntilIdle();
    EXPECT_EQ(notified.size(), 2u) << "a check the user asked for shows its answer instead";
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->version, "2.2");
    EXPECT_EQ(available.back(), "2.2");

    feed = R"({"version":"1.0","page":"https://example.org/dl"})";
    checker.check(true);
    main->runUntilIdle();
    EXPECT_EQ(answers.back(), std::nullopt) << "up to date";
}

TEST(UpdateChecker, NoFeedChecksNothing) {
    TempFolder folder;
    auto main = std::make_shared<ManualQueue>();
    int fetches = 0;
    std::vector<std::optional<UpdateOffer>> answers;
    UpdateChecker::Hooks hooks;
    hooks.fetch = [&](const std::string&) {
        ++fetches;
        return std::optional<std::string>();
    };
    hooks.answerUser = [&](const std::optional<UpdateOffer>& offer) { answers.push_back(offer); };
    UpdateChecker checker("", "2.0", main, main, std::make_shared<UserDefaults>(folder.path / "d.json"), hooks);
    checker.start();
    checker.check(true);
    main->advance(UpdateChecker::period * 2);
    EXPECT_EQ(fetches, 0);
    EXPECT_EQ(answers, (std::vector<std::optional<UpdateOffer>>{std::nullopt}));
}

TEST(UpdateFetcher, RefusesAnythingButHttps) {
    const auto result = fetchUpdateFeed("http://127.0.0.1:1/feed");
    ASSERT_TRUE(std::holds_alternative<UpdateFetchError>(result));
    EXPECT_NE(std::get<UpdateFetchError>(result).description().find("https"), std::string::npos);
}

TEST(UpdateFetcher, ReadsALoopbackHttpsFeedAndRefusesHttpRedirectsAndBigFeeds) {
    TempFolder folder;
    const auto ca = folder.path / "ca.pem";
    ChildProcess server("/usr/bin/python3", {std::string(VELMORA_SOURCE_DIR) + "/tests/host/shell/data/https_feed.py",
                                             ca.string()});
    const auto port = server.readLine(std::chrono::seconds(30));
    ASSERT_TRUE(port) << "the test server did not start";
    const auto base = "https://127.0.0.1:" + *port;

    auto feed = fetchUpdateFeed(base + "/feed", ca);
    ASSERT_TRUE(std::holds_alternative<std::string>(feed)) << std::get<UpdateFetchError>(feed).description();
    EXPECT_EQ(UpdateFeed::parse(std::get<std::string>(feed))->version, "2.1");
    EXPECT_TRUE(std::holds_alternative<std::string>(fetchUpdateFeed(base + "/to-feed", ca))) << "https redirects follow";
    EXPECT_TRUE(std::holds_alternative<UpdateFetchError>(fetchUpdateFeed(base + "/to-http", ca)));
    EXPECT_TRUE(std::holds_alternative<UpdateFetchError>(fetchUpdateFeed(base + "/big", ca)));
    EXPECT_TRUE(std::holds_alternative<UpdateFetchError>(fetchUpdateFeed(base + "/feed")))
        << "a certificate nobody vouches for is refused";
}
