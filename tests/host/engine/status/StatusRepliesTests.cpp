/*
 * Checks how StatusReplies turns many requests from one phone into few builds while still
 * answering them in order. The Phone fixture supplies the three hooks: a build that finishes after
 * a set virtual time, a switch for whether the connection takes answers, and a send that decodes
 * and stores them. Requests go in as queue tasks, and advancing the clock finishes builds and lets
 * waiting answers out.
 */
#include "host/engine/status/StatusReplies.hpp"
#include "kit/base/ManualQueue.hpp"
#include "kit/base/VelJSON.hpp"

#include <gtest/gtest.h>

using namespace vel;

namespace {

using Ask = StatusReplies::Ask;

// One phone's replies on a manual queue: every build takes `buildTime` of
// virtual time and numbers its report; the connection takes answers while
// `open` says so.
struct Phone {
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>("velmora.host");
    double buildTime = 0.6;
    bool open = true;
    std::vector<Ask> builds;
    int running = 0;
    int mostRunning = 0;
    std::vector<MacStatus> answers;
    std::vector<TimePoint> answeredAt;
    // Declared last, so it is destroyed first, while the lists its hooks write to still exist.
    std::shared_ptr<StatusReplies> replies;

    Phone() {
        StatusReplies::Hooks hooks;
        hooks.build = [this](const Ask& ask, std::function<void(MacStatus)> done) {
            builds.push_back(ask);
            // Counts builds that overlap; a value above 1 in mostRunning means a second began
            // before the first was done.
            mostRunning = std::max(mostRunning, ++running);
            MacStatus status;
            status.hostName = "build " + std::to_string(builds.size());
            if (ask.icons) status.icons = std::map<std::string, Bytes>{{"app", {1}}};
            // The picture has as many bytes as the side asked for, and it is absent when none was
            // asked.
            if (ask.picture) status.picture = Bytes(static_cast<std::size_t>(*ask.picture), 7);
            queue->after(seconds(buildTime), [this, status, done] {
                --running;
                done(status);
            });
        };
        hooks.canSend = [this] { return open; };
        hooks.send = [this](const Bytes& payload) {
            answers.push_back(*VelJSON::tryDecode<MacStatus>(payload));
            answeredAt.push_back(queue->now());
        };
        replies = StatusReplies::make(queue, std::move(hooks));
    }
    void ask(const Ask& a) { queue->async([this, a] { replies->request(a); }); }
    void advance(double s) { queue->advance(seconds(s)); }
};

TEST(StatusReplies, AFloodIsAnsweredInOrderFromOneBuildAfterTheRunningOne) {
    Phone p;
    const auto start = p.queue->now();
    // 200 requests within a tenth of a second, their shapes mixed.
    std::vector<Ask> asked;
    for (int i = 0; i < 200; ++i) {
        Ask a{i % 3 == 0, i % 2 == 0 ? std::optional<std::int64_t>(100 + i) : std::nullopt};
        asked.push_back(a);
        p.ask(a);
        // All 200 steps take 0.1 seconds, less than the 0.6 of a build, so the other 199 requests
        // arrive while the first build runs.
        p.advance(0.0005);
    }
    p.advance(5);
    ASSERT_EQ(p.answers.size(), 200u);
    ASSERT_EQ(p.builds.size(), 2u) << "the first request's build, then one for all the others";
    EXPECT_EQ(p.mostRunning, 1);
    EXPECT_EQ(p.builds[0], asked[0]);
    // The largest side comes from request 198: 100 + 198 = 298. Request 1 wants neither icons nor
    // a picture, so its answer must be trimmed from this fuller report.
    EXPECT_EQ(p.builds[1], (Ask{true, 298})) << "icons when any wants them, the largest picture";
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const auto& answer = p.answers[i];
        EXPECT_EQ(answer.hostName, i == 0 ? "build 1" : "build 2") << i;
        EXPECT_EQ(answer.icons.has_value(), asked[i].icons) << i << ": just what it asked for";
        EXPECT_EQ(answer.picture.has_value(), asked[i].picture.has_value()) << i;
    }
    // Two builds one after the other take 1.2 seconds, and the bound leaves 0.2 for the requests
    // to come in.
    EXPECT_LE(p.answeredAt.back() - start, seconds(2 * p.buildTime + 0.2));
}

TEST(StatusReplies, AnswersWaitForTheConnectionAndTheNextBuildForThem) {
    Phone p;
    p.open = false;
    p.ask({});
    p.advance(1);
    EXPECT_TRUE(p.answers.empty());
    for (int i = 0; i < 5; ++i) p.ask({});
    p.advance(10);
    EXPECT_EQ(p.builds.size(), 1u) << "no build while its answers wait: one report held, not one per request";
    p.open = true;
    // Opening is only a flag that canSend reads, so the held answer goes out when it is next
    // asked, within backlogWait.
    p.advance(StatusReplies::backlogWait);
    EXPECT_EQ(p.answers.size(), 1u);
    p.advance(p.buildTime);
    // One build serves the five requests that waited: 1 + 5 = 6 answers.
    EXPECT_EQ(p.answers.size(), 6u);
    EXPECT_EQ(p.builds.size(), 2u);

    // A phone that piles up more than it could ever read gets no more:
    // one build for the first, one for those that fit the wait.
    for (std::size_t i = 0; i < 1 + StatusReplies::mostWaiting + 50; ++i) p.ask({});
    p.advance(10);
    EXPECT_EQ(p.answers.size(), 6u + 1 + StatusReplies::mostWaiting);
}

TEST(StatusReplies, ADroppedPhoneGetsNothingMore) {
    Phone p;
    p.ask({});
    p.ask({});
    // Starts the build without moving the clock, so it is still running when the replies are
    // dropped. Its done is called later and must do nothing, and the second request is never
    // built.
    p.queue->runUntilIdle();
    p.replies.reset();
    p.advance(5);
    EXPECT_TRUE(p.answers.empty());
    EXPECT_EQ(p.builds.size(), 1u);
}

}  // namespace
