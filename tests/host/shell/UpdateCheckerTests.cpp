/*
 * Covers the update check from the feed's text to the answer shown. A fetched feed is parsed into
 * an offer, the offer's version is compared with the running one, and the checker then publishes,
 * notifies or answers depending on whether the check was scheduled or asked for. The checker runs
 * on a manual queue with a canned feed, while the last test fetches over real HTTPS from a local
 * server.
 */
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
    // In turn: a page without HTTPS, a version that is no number, a version of the wrong JSON
    // type, a list in place of an object, and text that is not JSON. All give an empty result and
    // none throws.
    for (const char* bad : {R"({"version":"2.1","page":"http://example.org/dl"})", R"({"version":"beta","page":"https://e.org"})",
                            R"({"version":2,"page":"https://e.org"})", R"(["2.1"])", "not json"}) {
        EXPECT_EQ(UpdateFeed::parse(bad), std::nullopt) << bad;
    }
    struct Case {
        const char* offered;
        const char* running;
        bool newer;
    };
    // Versions are compared part by part as numbers: 10 beats 9, though as text "2.10" sorts
    // before "2.9". Missing parts count as zero, so 2.1 equals 2.1.0, and the first part that
    // differs decides, so 3 beats 2.99.99.
    for (const auto& c : std::vector<Case>{{"2.10", "2.9", true}, {"2.1", "2.1.0", false}, {"2.1.1", "2.1", true},
                                           {"1.9", "2.0", false}, {"3", "2.99.99", true}, {"2.1-beta", "2.0", true}}) {
        EXPECT_EQ(UpdateFeed::isNewer(c.offered, c.running), c.newer) << c.offered << " vs " << c.running;
    }
}

namespace {

using Kind = UpdateCheckResult::Kind;
using Fetched = std::variant<std::string, UpdateFetchError>;

// A checker on manual queues whose feed answers with `feed`, recording what
// it publishes, notifies and answers.
struct CheckerFixture {
    // Declared first and so destroyed last, after the defaults whose file lies in it.
    TempFolder folder;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(folder.path / "defaults.json");
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>();
    std::vector<std::optional<std::string>> available;
    std::vector<std::string> notified;
    std::vector<UpdateCheckResult> answers;
    bool notificationsShown = false;
    int fetches = 0;
    Fetched feed = std::string(R"({"version":"2.1","page":"https://example.org/dl"})");
    // Declared last and so destroyed first, while everything its hooks refer to is still alive.
    std::unique_ptr<UpdateChecker> checker;

    // The hooks capture this fixture, so it must not be copied or moved.
    explicit CheckerFixture(std::string url = "https://example.org/feed") {
        UpdateChecker::Hooks hooks;
        hooks.onAvailable = [this](const std::optional<std::string>& v) { available.push_back(v); };
        // Reports at once whether the notification was shown; the checker remembers a version only
        // when it was.
        hooks.notify = [this](const std::string& v, std::function<void(bool)> shown) {
            notified.push_back(v);
            shown(notificationsShown);
        };
        hooks.answerUser = [this](const UpdateCheckResult& result) { answers.push_back(result); };
        // Returns whatever the feed holds at that moment, so a test can change it between checks.
        hooks.fetch = [this](const std::string&) {
            ++fetches;
            return feed;
        };
        // The same queue serves for both roles, so one call to drive it runs the whole check. The
        // running version is 2.0.
        checker = std::make_unique<UpdateChecker>(std::move(url), "2.0", main, main, defaults, hooks);
    }
    // Runs a check as if the user had asked and returns the newest answer. If that check gave
    // none, an earlier answer would be returned, so tests that care also look at the list.
    UpdateCheckResult askNow() {
        checker->check(true);
        main->runUntilIdle();
        return answers.empty() ? UpdateCheckResult{} : answers.back();
    }
};

}  // namespace

TEST(UpdateChecker, ScheduledFindsNotifyOncePerVersionAndUserChecksNever) {
    CheckerFixture f;
    f.checker->start();
    // No time has passed, so starting runs the first check straight away.
    f.main->runUntilIdle();
    EXPECT_EQ(f.notified.size(), 1u);
    EXPECT_FALSE(f.defaults->text(UpdateChecker::notifiedKey)) << "nobody was told: nothing remembered";
    f.notificationsShown = true;
    // The first period notifies again, since 2.1 was not remembered, and this time it is. The
    // second finds 2.1 remembered and stays silent, which makes two in total.
    f.main->advance(UpdateChecker::period);
    f.main->advance(UpdateChecker::period);
    EXPECT_EQ(f.notified, (std::vector<std::string>{"2.1", "2.1"})) << "asked again once, then remembered";
    EXPECT_EQ(f.defaults->text(UpdateChecker::notifiedKey), "2.1");
    EXPECT_TRUE(f.answers.empty()) << "scheduled checks answer nobody";

    // 2.2 is not the remembered version, so a scheduled check would notify. The count stays at two
    // only because the user asked.
    f.feed = std::string(R"({"version":"2.2","page":"https://example.org/dl"})");
    const auto answer = f.askNow();
    EXPECT_EQ(f.notified.size(), 2u) << "a check the user asked for shows its answer instead";
    EXPECT_EQ(answer.kind, Kind::available);
    EXPECT_EQ(answer.title(), "Velmora Host 2.2 is available");
    EXPECT_EQ(f.available.back(), "2.2");
}

// Only a feed that was read and offers nothing newer says "up to date"; it
// also takes back an update shown before. A build without a feed, a feed
// that cannot be read and one that makes no sense each say what happened,
// and leave what was shown alone.
TEST(UpdateChecker, TheAnswerSaysWhatTheCheckFound) {
    CheckerFixture noFeed("");
    noFeed.checker->start();
    // Neither the start nor two full periods may fetch anything without a feed address.
    noFeed.main->advance(UpdateChecker::period * 2);
    const auto none = noFeed.askNow();
    EXPECT_EQ(noFeed.fetches, 0);
    EXPECT_EQ(none.kind, Kind::noFeed);
    EXPECT_EQ(none.title(), "Updates are not checked in this build");

    CheckerFixture f;
    EXPECT_EQ(f.askNow().kind, Kind::available);
    ASSERT_EQ(f.available, (std::vector<std::optional<std::string>>{"2.1"}));

    f.feed = UpdateFetchError("Couldn't read the update feed: Timeout was reached");
    const auto failed = f.askNow();
    EXPECT_EQ(failed.kind, Kind::failed);
    EXPECT_EQ(failed.title(), "Couldn't check for updates");
    EXPECT_EQ(failed.detail(), "Couldn't read the update feed: Timeout was reached");
    // The fetch succeeds here but the text cannot be parsed, which ends in the same kind of answer
    // as a failed fetch.
    f.feed = std::string("<html>maintenance</html>");
    EXPECT_EQ(f.askNow().kind, Kind::failed);
    EXPECT_EQ(f.available.size(), 1u) << "a failed check takes nothing back";

    // The offer equals the running version, so an empty value is published to replace the earlier
    // 2.1.
    f.feed = std::string(R"({"version":"2.0","page":"https://example.org/dl"})");
    const auto current = f.askNow();
    EXPECT_EQ(current.kind, Kind::upToDate);
    EXPECT_EQ(current.title(), "Velmora Host is up to date");
    EXPECT_EQ(f.available.back(), std::nullopt) << "the running version has what was shown";
}

TEST(UpdateFetcher, RefusesAnythingButHttps) {
    const auto result = fetchUpdateFeed("http://127.0.0.1:1/feed");
    ASSERT_TRUE(std::holds_alternative<UpdateFetchError>(result));
    // The error names https, which shows that the scheme was refused and not that the connection
    // failed.
    EXPECT_NE(std::get<UpdateFetchError>(result).description().find("https"), std::string::npos);
}

TEST(UpdateFetcher, ReadsALoopbackHttpsFeedAndRefusesHttpRedirectsAndBigFeeds) {
    TempFolder folder;
    const auto ca = folder.path / "ca.pem";
    // The script is given the path for its certificate and prints its port as its first line.
    // Reading that line also waits until the server is up.
    ChildProcess server("/usr/bin/python3", {std::string(VELMORA_SOURCE_DIR) + "/tests/host/shell/data/https_feed.py",
                                             ca.string()});
    const auto port = server.readLine(std::chrono::seconds(30));
    ASSERT_TRUE(port) << "the test server did not start";
    const auto base = "https://127.0.0.1:" + *port;

    auto feed = fetchUpdateFeed(base + "/feed", ca);
    // The message is built only when the assertion fails, which is just when the result holds an
    // error to describe.
    ASSERT_TRUE(std::holds_alternative<std::string>(feed)) << std::get<UpdateFetchError>(feed).description();
    EXPECT_EQ(UpdateFeed::parse(std::get<std::string>(feed))->version, "2.1");
    EXPECT_TRUE(std::holds_alternative<std::string>(fetchUpdateFeed(base + "/to-feed", ca))) << "https redirects follow";
    EXPECT_TRUE(std::holds_alternative<UpdateFetchError>(fetchUpdateFeed(base + "/to-http", ca)));
    EXPECT_TRUE(std::holds_alternative<UpdateFetchError>(fetchUpdateFeed(base + "/big", ca)));
    // The same address worked above with the certificate file, so leaving that out is the only
    // reason to fail.
    EXPECT_TRUE(std::holds_alternative<UpdateFetchError>(fetchUpdateFeed(base + "/feed")))
        << "a certificate nobody vouches for is refused";
}
