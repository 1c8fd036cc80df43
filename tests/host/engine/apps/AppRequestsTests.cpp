#include "host/engine/apps/AppRequests.hpp"
#include "host/engine/HostSession.hpp"
#include "host/hooks/SleepingDisplaySource.hpp"
#include "host/media/FakeMediaSource.hpp"
#include "kit/base/ManualQueue.hpp"
#include "kit/base/VelJSON.hpp"
#include "kit/mac/MacApp.hpp"
#include "kit/protocol/messages/DisplayPreview.hpp"
#include "kit/protocol/messages/DisplayPreviewRequest.hpp"
#include "platform/apps/FakeInstalledApps.hpp"
#include "tests/support/FakeEngineLink.hpp"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <map>

namespace vel {
namespace {

// The streaming phone as the engine holds it: an admitted session whose
// connection is played by the test, keeping what it is sent.
struct StreamingPhone final : HostSession {
    StreamingPhone() : HostSession("phone", nullptr, PathKind::lan, 0) { info = ClientInfo{}; }

    std::vector<std::pair<MessageType, Bytes>> sent;
    std::int64_t inFlight = 0;

    void send(MessageType type, ByteSpan payload) override { sent.emplace_back(type, Bytes(payload.begin(), payload.end())); }
    std::int64_t bytesInFlight() const override { return inFlight; }
    void holdMessages(bool) override {}
    std::size_t count(MessageType type) const {
        return std::size_t(std::ranges::count(sent, type, &std::pair<MessageType, Bytes>::first));
    }
};

// A media source whose stills, two per display set, come `take` seconds
// after they are asked for on `queue`; it never sleeps, and every other
// call goes to a fake source.
struct StillsSource final : SleepingDisplaySource {
    StillsSource(std::shared_ptr<ManualQueue> queue, std::function<void(std::int64_t pixels)> asked)
            : SleepingDisplaySource(std::make_shared<FakeMediaSource>(queue), 0),
              queue(std::move(queue)),
              asked(std::move(asked)) {}

    void displayPreviews(std::int64_t pixels, std::function<void(std::vector<DisplayStill>)> done) override {
        asked(pixels);
        if (drop) return;
        queue->after(seconds(take), [done, pixels] {
            done({still(1, pixels, pixels * 5 / 8), still(2, pixels * 3 / 4, pixels)});
        });
    }
    static DisplayStill still(std::uint32_t id, std::int64_t width, std::int64_t height) {
        auto picture = PixelBuffer::make(PixelFormat::bgra, int(width), int(height));
        std::fill(picture->data(0), picture->data(0) + picture->bytesPerRow(0) * picture->height(), 0x80);
        return {id, std::move(picture)};
    }

    std::shared_ptr<ManualQueue> queue;
    std::function<void(std::int64_t pixels)> asked;
    double take = 0;
    // Dropped unanswered, as by a capture that went with its display server.
    bool drop = false;
};

// The component on manual queues: the engine's, and the worker's.
struct AppsFixture {
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>("velmora.host");
    std::shared_ptr<ManualQueue> worker = std::make_shared<ManualQueue>("velmora.apps");
    std::shared_ptr<FakeInstalledApps> apps = std::make_shared<FakeInstalledApps>();
    std::shared_ptr<StreamingPhone> phone = std::make_shared<StreamingPhone>();
    testing::FakeEngineLink link;
    // The previews asked of the media source: side and virtual time.
    std::vector<std::pair<std::int64_t, double>> stillsAsked;
    std::shared_ptr<StillsSource> media = std::make_shared<StillsSource>(
        queue, [this](std::int64_t pixels) { stillsAsked.emplace_back(pixels, now()); });
    // How long the media source takes to answer.
    double& stillsTake = media->take;
    std::shared_ptr<AppRequests> requests;

    explicit AppsFixture(bool dryRun = false) {
        link.phone = phone.get();
        requests = AppRequests::make(queue, worker, apps, media, dryRun, link);
        requests->start(phone);
    }
    ~AppsFixture() { settle(); }
    std::vector<std::string> log() const { return link.lines(); }

    double now() const { return toSeconds(queue->now().time_since_epoch()); }

    void send(MessageType type, const Bytes& payload) {
        queue->async([this, type, payload] { requests->handle(type, payload); });
        queue->runUntilIdle();
    }
    void settle() {
        while (queue->runUntilIdle() + worker->runUntilIdle() > 0) {
        }
    }
    // Virtual time in small steps, the worker's work done at each: the
    // worker is a queue of its own, as in the host.
    void advance(double total) {
        for (int i = 0; i < int(std::lround(total / 0.01)); ++i) {
            queue->advance(seconds(0.01));
            settle();
        }
    }
    // One round: the worker draws what is waiting, the engine sends it.
    void round() {
        worker->runUntilIdle();
        queue->runUntilIdle();
    }
    std::vector<std::string> iconIDsSent() const {
        std::vector<std::string> ids;
        for (const auto& [type, payload] : phone->sent) {
            if (type == MessageType::appIcons) ids.push_back(MacAppIcon::decode(payload).first);
        }
        return ids;
    }
};

Bytes idsPayload(std::size_t count, const std::string& prefix = "app.", std::size_t first = 0) {
    std::vector<std::string> ids;
    for (std::size_t i = first; i < first + count; ++i) ids.push_back(prefix + std::to_string(i));
    return VelJSON::encode(ids);
}

TEST(AppRequests, IconsGoInBatchesOfEightForTheFirst500IDs) {
    AppsFixture f;
    f.apps->withoutIcon = {"app.3"};
    f.send(MessageType::appIcons, idsPayload(1200));
    for (std::size_t batch = 1; batch <= 3; ++batch) {
        f.round();
        EXPECT_EQ(f.apps->iconsAsked().size(), batch * 8);
    }
    f.settle();
    const auto asked = f.apps->iconsAsked();
    ASSERT_EQ(asked.size(), 500u);
    EXPECT_EQ(asked.back(), "app.499");
    const auto sent = f.iconIDsSent();
    EXPECT_EQ(sent.size(), 499u);  // the one without an icon is skipped
    EXPECT_EQ(sent[3], "app.4");
    const auto [id, png] = MacAppIcon::decode(f.phone->sent.front().second);
    EXPECT_EQ(png.back(), IconSender::side);

    // An empty list asks nothing; a payload that does not decode is dropped.
    AppsFixture g;
    g.send(MessageType::appIcons, VelJSON::encode(std::vector<std::string>{}));
    g.send(MessageType::appIcons, bytesOf("{\"ids\":1}"));
    g.settle();
    EXPECT_TRUE(g.apps->iconsAsked().empty());
    EXPECT_TRUE(g.phone->sent.empty());
}

TEST(AppRequests, TheNextBatchWaitsForTheConnectionToDrain) {
    AppsFixture f;
    f.send(MessageType::appIcons, idsPayload(20));
    f.phone->inFlight = 700'000;
    f.round();
    EXPECT_EQ(f.iconIDsSent().size(), 8u);
    f.queue->advance(seconds(5));
    f.round();
    EXPECT_EQ(f.apps->iconsAsked().size(), 8u);

    f.phone->inFlight = 600'000;
    f.queue->advance(seconds(IconSender::backlogWait));
    f.round();
    EXPECT_EQ(f.apps->iconsAsked().size(), 16u);
    EXPECT_EQ(f.iconIDsSent().size(), 16u);
}

// A request joins the ids still waiting, each id once; beyond a thousand
// waiting the oldest leave, so the latest two requests are answered whole.
TEST(AppRequests, IconRequestsJoinOneLineAndTheOldestLeaveIt) {
    AppsFixture f;
    f.send(MessageType::appIcons, idsPayload(20));
    f.send(MessageType::appIcons, idsPayload(20, "app.", 10));
    f.settle();
    const auto asked = f.apps->iconsAsked();
    ASSERT_EQ(asked.size(), 30u);
    EXPECT_EQ(asked[19], "app.19");
    EXPECT_EQ(asked[29], "app.29");
    EXPECT_EQ(f.iconIDsSent(), asked);

    AppsFixture g;
    for (const auto* prefix : {"a.", "b.", "c."}) g.send(MessageType::appIcons, idsPayload(500, prefix));
    EXPECT_EQ(g.worker->pending(), 1u);
    g.settle();
    std::map<char, std::size_t> drawn;
    for (const auto& id : g.apps->iconsAsked()) ++drawn[id.front()];
    // The first batch was under way before the others came.
    EXPECT_EQ(drawn, (std::map<char, std::size_t>{{'a', 8}, {'b', 500}, {'c', 500}}));
}

TEST(AppRequests, IconsForAPhoneThatStoppedStreamingAreDropped) {
    AppsFixture f;
    f.send(MessageType::appIcons, idsPayload(20));
    f.round();
    EXPECT_EQ(f.iconIDsSent().size(), 8u);
    f.worker->runUntilIdle();  // the second batch is drawn…
    f.link.phone = nullptr;    // …while the phone stops streaming
    f.settle();
    EXPECT_EQ(f.iconIDsSent().size(), 8u);
    EXPECT_EQ(f.apps->iconsAsked().size(), 16u);
}

TEST(AppRequests, TheAppListIsSentWithItsLogLine) {
    AppsFixture f;
    f.apps->apps = {{"editor", "Text Editor", ""}, {"files", "Files", ""}};
    f.send(MessageType::appList, {});
    f.settle();
    ASSERT_EQ(f.phone->count(MessageType::appList), 1u);
    EXPECT_EQ(VelJSON::decode<MacAppList>(f.phone->sent.front().second).apps, f.apps->apps);
    EXPECT_EQ(f.log(), std::vector<std::string>{"sending 2 apps"});
}

TEST(AppRequests, OpeningLogsAndOpensOnTheWorkerExceptInADryRun) {
    AppsFixture f;
    f.apps->apps = {{"editor", "Text Editor", ""}};
    f.send(MessageType::appList, {});
    f.settle();
    f.send(MessageType::openApp, bytesOf("editor"));
    EXPECT_TRUE(f.apps->opened().empty());  // not on the engine queue
    f.settle();
    EXPECT_EQ(f.apps->opened(), std::vector<std::string>{"editor"});
    EXPECT_EQ(f.log(), (std::vector<std::string>{"sending 1 apps", "opening editor from the phone"}));

    AppsFixture dry(true);
    dry.send(MessageType::openApp, bytesOf("editor"));
    dry.send(MessageType::openApp, Bytes{'a', 0x1b, 0xff});
    dry.settle();
    EXPECT_TRUE(dry.apps->opened().empty());
    ASSERT_EQ(dry.log().size(), 2u);
    EXPECT_EQ(dry.log()[0], "would open editor (dry run)");
    EXPECT_EQ(dry.log()[1].find('\x1b'), std::string::npos);
}

// A phone asks for the list and at once opens four ids that name nothing
// and then a listed one: the ids are checked against the list before they
// take a place among the waiting opens, so the listed one runs, once.
TEST(AppRequests, IdsThatNameNothingTakeNoPlaceFromOneThatDoes) {
    AppsFixture f;
    f.apps->apps = {{"velmora-probe", "Probe", ""}};
    f.send(MessageType::appList, {});
    for (const auto* id : {"velmora-hidden", "../applications/velmora-probe",
                           "/usr/share/applications/velmora-probe.desktop", "no-such-app", "velmora-probe"}) {
        f.send(MessageType::openApp, bytesOf(id));
    }
    f.settle();
    EXPECT_EQ(f.apps->opened(), std::vector<std::string>{"velmora-probe"});
    EXPECT_EQ(f.phone->count(MessageType::appList), 1u);
    const auto log = f.log();
    EXPECT_EQ(std::ranges::count(log, "opening velmora-probe from the phone"), 1);
    EXPECT_EQ(std::ranges::count(log, "couldn't open no-such-app: No application of the menu has this id"), 1);

    // Once the list is known a listed id goes straight to the worker, and
    // one that is not waits for a fresh read: it may be new since.
    f.send(MessageType::openApp, bytesOf("velmora-probe"));
    EXPECT_EQ(f.worker->pending(), 1u);
    f.apps->apps.push_back({"new-app", "New", ""});
    f.send(MessageType::openApp, bytesOf("new-app"));
    f.settle();
    EXPECT_EQ(f.apps->opened(), (std::vector<std::string>{"velmora-probe", "velmora-probe", "new-app"}));
    EXPECT_EQ(f.phone->count(MessageType::appList), 1u);  // that read was the host's own
}

// A flood of ids waits bounded however it is made: good ones four opens
// at most, ids to check one list read and a line of 64, and an id too
// long to name any entry is refused at once.
TEST(AppRequests, OpensInAFloodWaitBounded) {
    AppsFixture f;
    f.apps->apps = {{"files", "Files", ""}};
    for (int i = 0; i < 100; ++i) f.send(MessageType::openApp, bytesOf("bad." + std::to_string(i)));
    EXPECT_EQ(f.worker->pending(), 1u);  // one list read
    f.send(MessageType::openApp, bytesOf(std::string(AppRequests::longestAppID + 1, 'x')));
    f.round();
    EXPECT_EQ(f.worker->pending(), 0u);
    for (int i = 0; i < 100; ++i) f.send(MessageType::openApp, bytesOf("files"));
    EXPECT_EQ(f.worker->pending(), AppRequests::mostWaitingOpens);
    f.settle();
    EXPECT_EQ(f.apps->opened().size(), AppRequests::mostWaitingOpens);
    const auto log = f.log();
    EXPECT_EQ(std::ranges::count(log, "not opening bad.64: 64 opens from the phone are still being checked"), 1);
}

Bytes previewsPayload(bool on, std::int64_t pixels) { return VelJSON::encode(DisplayPreviewRequest{on, pixels}); }

TEST(AppRequests, PreviewSidesAreClampedAndOneLoopRuns) {
    AppsFixture f;
    f.send(MessageType::displayPreviews, previewsPayload(true, 10));
    f.send(MessageType::displayPreviews, previewsPayload(true, 5000));
    f.settle();
    f.advance(2.5);
    std::vector<std::int64_t> sides;
    for (const auto& [side, at] : f.stillsAsked) sides.push_back(side);
    // The first loop asked once and was replaced; the second cycles each second.
    EXPECT_EQ(sides, (std::vector<std::int64_t>{64, 1024, 1024, 1024}));
    // Only the second loop's previews reached the phone: two per cycle.
    EXPECT_EQ(f.phone->count(MessageType::displayPreview), 6u);

    f.send(MessageType::displayPreviews, previewsPayload(false, 480));
    f.advance(5);
    EXPECT_EQ(f.stillsAsked.size(), 4u);
    EXPECT_EQ(f.phone->count(MessageType::displayPreview), 6u);

    f.send(MessageType::displayPreviews, bytesOf("{\"on\":true}"));
    f.settle();
    EXPECT_EQ(f.stillsAsked.size(), 4u);
}

TEST(AppRequests, ALongCycleIsFollowedAfterTheShortestSleep) {
    AppsFixture f;
    f.stillsTake = 1.5;
    f.send(MessageType::displayPreviews, previewsPayload(true, 480));
    f.advance(3.5);
    ASSERT_GE(f.stillsAsked.size(), 2u);
    EXPECT_NEAR(f.stillsAsked[1].second - f.stillsAsked[0].second, 1.7, 1e-6);

    // Each preview decodes to the still's own size.
    tjhandle decoder = tjInitDecompress();
    std::vector<std::pair<int, int>> sizes;
    for (const auto& [type, payload] : f.phone->sent) {
        const auto preview = DisplayPreview::decode(payload);
        int width = 0, height = 0, subsampling = 0, colours = 0;
        ASSERT_EQ(tjDecompressHeader3(decoder, preview.jpeg.data(), preview.jpeg.size(), &width, &height,
                                      &subsampling, &colours),
                  0);
        sizes.emplace_back(width, height);
    }
    tjDestroy(decoder);
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], std::make_pair(480, 300));
    EXPECT_EQ(sizes[1], std::make_pair(360, 480));
}

TEST(AppRequests, TheEndOfStreamingStopsThePreviewsAndWhatTheyHadUnderWay) {
    AppsFixture f;
    f.stillsTake = 0.5;
    f.send(MessageType::displayPreviews, previewsPayload(true, 480));
    f.queue->advance(seconds(0.5));  // stills are back; encoding waits on the worker
    f.queue->async([&] { f.requests->stop(); });
    f.settle();
    f.advance(5);
    EXPECT_EQ(f.stillsAsked.size(), 1u);
    EXPECT_EQ(f.phone->count(MessageType::displayPreview), 0u);
}

// Requests in a flood ask the media source for one set of stills at a time:
// the latest loop asks once those are back, and one dropped unanswered
// holds no later loop back.
TEST(AppRequests, PreviewRequestsInAFloodTakeOneCaptureAtATime) {
    AppsFixture f;
    f.stillsTake = 0.5;
    for (std::int64_t side = 100; side < 150; ++side) f.send(MessageType::displayPreviews, previewsPayload(true, side));
    EXPECT_EQ(f.stillsAsked.size(), 1u);
    f.advance(0.5);
    ASSERT_EQ(f.stillsAsked.size(), 2u);
    EXPECT_EQ(f.stillsAsked[1].first, 149);
    EXPECT_NEAR(f.stillsAsked[1].second - f.stillsAsked[0].second, 0.5, 1e-6);
    f.advance(1.2);
    EXPECT_EQ(f.stillsAsked.size(), 3u);
    // Only the latest loop's previews reached the phone.
    EXPECT_EQ(f.phone->count(MessageType::displayPreview), 2u);

    AppsFixture g;
    g.media->drop = true;
    g.send(MessageType::displayPreviews, previewsPayload(true, 480));
    g.settle();
    g.send(MessageType::displayPreviews, previewsPayload(true, 240));
    EXPECT_EQ(g.stillsAsked.size(), 2u);
}

}  // namespace
}  // namespace vel
