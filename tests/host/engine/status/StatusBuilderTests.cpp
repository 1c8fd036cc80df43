/*
 * Checks how a StatusBuilder gathers one report from several sources, each on its proper queue,
 * and how it stops when closed or dropped. The Builder fixture stands in for the display, spaces,
 * clipboard, stills and icons, and its Link supplies the engine's facts and shown settings. Both
 * write down where they were called or what they were asked. Nothing runs until a test drives the
 * manual queues, so a build can be halted between two steps by running only some of them.
 */
#include "host/engine/status/StatusBuilder.hpp"
#include "host/engine/session/EngineLink.hpp"
#include "kit/base/ManualQueue.hpp"
#include "kit/media/PixelBuffer.hpp"
#include "platform/status/FakeStatusProbes.hpp"

#include <gtest/gtest.h>

#include <turbojpeg.h>

using namespace vel;

namespace {

// Fills a picture with one byte value, row padding included, since the length is bytesPerRow times
// height. The content is the same for each picture, so the tests tell displays apart by size
// alone.
std::shared_ptr<const PixelBuffer> grey(int width, int height) {
    auto image = PixelBuffer::make(PixelFormat::bgra, width, height);
    std::fill(image->data(0), image->data(0) + image->bytesPerRow(0) * height, 0x60);
    return image;
}

// Reads only the JPEG header and gives nothing when that fails. The handle is destroyed before the
// result is checked, so both ways out release it.
std::optional<std::pair<int, int>> jpegSize(const Bytes& jpeg) {
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colours = 0;
    const int r = tjDecompressHeader3(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height,
                                      &subsampling, &colours);
    tjDestroy(handle);
    if (r != 0) return std::nullopt;
    return std::pair{width, height};
}

// The engine's side of a builder: the facts and the shown settings the
// test sets, with the queue each was read on noted.
class Link final : public EngineLink {
public:
    // Keeps references only, so the queues and the list must outlive the link.
    Link(Queue& queue, Queue& main, std::vector<std::string>& threads) : queue_(queue), main_(main), threads_(threads) {}

    SessionFacts current;
    EngineState shownNow;

    SessionFacts facts() const override {
        // Writing from a const method works because threads_ is a reference: the constness covers
        // the link, not the list it refers to. A call from a wrong queue shows up as "?" in the
        // compared list.
        threads_.push_back(queue_.isCurrent() ? "engine" : "?");
        return current;
    }
    EngineState shown() const override {
        threads_.push_back(main_.isCurrent() ? "main" : "?");
        return shownNow;
    }
    HostSession* streaming() const override { return nullptr; }
    bool sendToStreaming(MessageType, ByteSpan) override { return false; }
    void logLimited(std::string_view, const std::string&) override {}
    EventBoard& events() override { return events_; }
    void log(const std::string&) override {}
    void publish(std::function<void(EngineState&)>) override {}
    void sendLater(MessageType, Bytes) override {}
    // Shares a pointer to this with an empty owner, so it is not null yet keeps nothing alive. The
    // fixture that holds the link decides how long it lives.
    std::shared_ptr<EngineLink> keep() override { return std::shared_ptr<EngineLink>(std::shared_ptr<void>(), this); }

private:
    Queue& queue_;
    Queue& main_;
    std::vector<std::string>& threads_;
    EventBoard events_;
};

// A builder on manual queues with fakes behind every source; what the
// sources were asked is kept for the test.
struct Builder final : StatusBuilder::Sources {
    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>("velmora.host");
    std::shared_ptr<ManualQueue> main = std::make_shared<ManualQueue>("main");
    std::shared_ptr<ManualQueue> worker = std::make_shared<ManualQueue>("velmora.status");
    std::shared_ptr<FakeStatusProbes> probes = std::make_shared<FakeStatusProbes>();
    std::vector<std::string> threads;  // where each step ran
    // Must stay below queue, main and threads. Members are initialised in the order they are
    // declared, and this one dereferences the two queues.
    Link link{*queue, *main, threads};

    bool asleep = false;
    std::optional<MacSpaces> spaces;
    std::vector<DisplayStill> stills;
    std::vector<std::int64_t> previewSides;
    std::vector<std::vector<std::string>> iconRequests;
    std::vector<bool> clipboardAsks;

    Builder() {
        // Locked, with Files in front, while a phone is shown display 2.
        link.current.locked = true;
        link.current.frontApp = FrontAppInfo{"org.gnome.Nautilus", "Files"};
        link.current.streaming = true;
        link.current.shownDisplay = 2;
        link.shownNow.keepAwake = true;
        link.shownNow.shareClipboard = false;
    }

    bool displayAsleep() override { return asleep; }
    // Answers in a later task of the engine queue and reads spaces only then, so a build has to
    // cope with an answer that is not there at once.
    void readSpaces(std::function<void(std::optional<MacSpaces>)> done) override {
        queue->async([this, done] { done(spaces); });
    }
    // Notes which form was asked for and answers with a different text for each, so a test can
    // check both the request and the result.
    void readClipboard(bool whole, std::function<void(std::optional<std::string>)> done) override {
        clipboardAsks.push_back(whole);
        // The clipboard answers later, on the main queue.
        main->async([whole, done] { done(whole ? "the whole text" : "a preview"); });
    }
    // The side is only noted. The stills come back in the size the test gave them, whatever was
    // asked.
    void previews(std::int64_t side, std::function<void(std::vector<DisplayStill>)> done) override {
        previewSides.push_back(side);
        main->async([this, done] { done(stills); });  // stills come on a queue of their own
    }
    // Gives each id an icon, so the number of icons in a report equals the number of different ids
    // asked for.
    std::map<std::string, Bytes> icons(const std::vector<std::string>& ids) override {
        iconRequests.push_back(ids);
        std::map<std::string, Bytes> icons;
        for (const auto& id : ids) icons[id] = Bytes{1, 2, 3};
        return icons;
    }

    // Hooks the probes so that their read adds "worker" to the same list the link writes to. The
    // sources are handed over with a deleter that does nothing, because the fixture is not the
    // builder's to delete.
    std::unique_ptr<StatusBuilder> make() {
        probes->onRead = [this] { threads.push_back(worker->isCurrent() ? "worker" : "?"); };
        // The fixture outlives every builder it makes.
        return std::make_unique<StatusBuilder>(queue, main, std::vector<std::shared_ptr<Queue>>{worker}, probes, link,
                                               "Desk", std::shared_ptr<Sources>(this, [](Sources*) {}));
    }

    // Starts one build as a task of the engine queue and runs the queues until they are idle. The
    // result stays empty if the builder never answers. The tasks capture locals by reference,
    // which holds because settle runs them before this returns.
    std::optional<MacStatus> build(bool icons, std::optional<std::int64_t> picture, bool includeClipboard) {
        auto builder = make();
        std::optional<MacStatus> built;
        queue->async([&] {
            builder->build(icons, picture, includeClipboard, [&](MacStatus status) {
                // The answer must arrive on the engine queue, whichever queue the last source
                // answered on.
                EXPECT_TRUE(queue->isCurrent());
                built = std::move(status);
            });
        });
        settle();
        return built;
    }
    void settle() {
        // Work on one queue may post to another, so a single pass is not enough. The loop ends
        // after a pass in which none of the three ran anything, and the order within a pass does
        // not matter.
        while (queue->runUntilIdle() + main->runUntilIdle() + worker->runUntilIdle() > 0) {
        }
    }
};

TEST(StatusBuilder, ComposesEveryFactFromWhereItLives) {
    Builder b;
    b.probes->readings.model = "ThinkPad X1";
    b.probes->readings.battery = MacStatus::Battery{80, false, false, 95};
    b.probes->readings.storage = std::pair<std::int64_t, std::int64_t>{100, 400};
    b.probes->load = 0.25;
    b.probes->readings.memory = 0.5;
    b.spaces = MacSpaces{{MacSpace{1, 1}, MacSpace{2, 2}}, 2};
    const auto status = b.build(false, std::nullopt, false);
    ASSERT_TRUE(status);
    // Comparing the whole list proves three things: each source was read once, in this order, and
    // on its own queue.
    EXPECT_EQ(b.threads, (std::vector<std::string>{"engine", "main", "worker"}))
        << "slow probes run on the worker only";
    EXPECT_EQ(status->hostName, "Desk");
    EXPECT_TRUE(status->locked);
    EXPECT_TRUE(status->keepAwake);
    EXPECT_EQ(status->displayAsleep, false);
    EXPECT_EQ(status->frontApp, (FrontAppInfo{"org.gnome.Nautilus", "Files"}));
    EXPECT_EQ(status->spaces, b.spaces);
    EXPECT_EQ(status->model, "ThinkPad X1");
    EXPECT_EQ(status->battery, b.probes->readings.battery);
    EXPECT_EQ(status->storageFree, 100);
    EXPECT_EQ(status->storageTotal, 400);
    EXPECT_EQ(status->cpu, 0.25);
    EXPECT_EQ(status->memory, 0.5);
    EXPECT_EQ(status->clipboard, std::nullopt) << "sharing is off and the whole text was not asked for";
    EXPECT_EQ(status->icons, std::nullopt);
    EXPECT_EQ(status->picture, std::nullopt);
    EXPECT_TRUE(b.previewSides.empty());
}

// The two stills differ in size, so the size of the JPEG tells which display was chosen.
TEST(StatusBuilder, LockedWhenLockedOrShownSoAndThePictureOfTheStreamedDisplayOnlyWhileOneStreams) {
    struct Case {
        const char* name;
        bool locked;
        bool lockShown;
        bool streaming;
        std::uint32_t shown;
        bool reportsLocked;
        std::pair<int, int> picture;
    };
    // In the second case locked is false, yet the lock still shown to the phone makes the report
    // say locked. In the third shownDisplay is still 2, but nothing streams, so the 40 by 30 still
    // of the first display is used.
    for (const auto& c : {Case{"unlocked, streaming display 2", false, false, true, 2, false, {80, 50}},
                          Case{"the phone still shows the lock", false, true, true, 2, true, {80, 50}},
                          Case{"no phone streams: the first display", true, false, false, 2, true, {40, 30}}}) {
        Builder b;
        b.link.current.locked = c.locked;
        b.link.current.lockShownToPhone = c.lockShown;
        b.link.current.streaming = c.streaming;
        b.link.current.shownDisplay = c.shown;
        b.stills = {DisplayStill{1, grey(40, 30)}, DisplayStill{2, grey(80, 50)}};
        const auto status = b.build(false, 300, false);
        ASSERT_TRUE(status && status->picture) << c.name;
        EXPECT_EQ(status->locked, c.reportsLocked) << c.name;
        EXPECT_EQ(jpegSize(*status->picture), c.picture) << c.name;
    }
}

TEST(StatusBuilder, ClipboardOnlyWhenSharedOrAskedForWhole) {
    Builder off;
    // The fixture has sharing off, so the text is there only because the last argument asks for
    // it, and the source is asked for the whole.
    EXPECT_EQ(off.build(false, std::nullopt, true)->clipboard, "the whole text");
    EXPECT_EQ(off.clipboardAsks, std::vector<bool>{true});
    Builder shared;
    shared.link.shownNow.shareClipboard = true;
    // With sharing on and no request for the whole, the source is asked with false and the preview
    // is reported.
    EXPECT_EQ(shared.build(false, std::nullopt, false)->clipboard, "a preview");
    EXPECT_EQ(shared.clipboardAsks, std::vector<bool>{false});
}

TEST(StatusBuilder, PictureOfTheStatusDisplayWithinItsBounds) {
    struct Case {
        std::int64_t asked;
        std::int64_t side;
    };
    // The asked side is held between 64 and 1200: 2000 becomes 1200, 10 becomes 64, and 500 passes
    // unchanged.
    for (const auto& c : {Case{2000, 1200}, Case{10, 64}, Case{500, 500}}) {
        Builder b;
        b.stills = {DisplayStill{1, grey(40, 30)}, DisplayStill{2, grey(80, 50)}};
        const auto status = b.build(false, c.asked, false);
        EXPECT_EQ(b.previewSides, std::vector<std::int64_t>{c.side}) << c.asked;
        ASSERT_TRUE(status->picture);
        // The still keeps its 80 by 50 even when the side was 64, so scaling is the source's work
        // and the builder encodes what it gets.
        EXPECT_EQ(jpegSize(*status->picture), (std::pair{80, 50})) << "the streamed display's still";
    }
    Builder other;
    // Display 7 has no still although a phone streams, so the choice falls back to the first in
    // the list.
    other.link.current.shownDisplay = 7;
    other.stills = {DisplayStill{1, grey(40, 30)}, DisplayStill{2, grey(80, 50)}};
    EXPECT_EQ(jpegSize(*other.build(false, 300, false)->picture), (std::pair{40, 30})) << "else the first";
    Builder none;
    EXPECT_EQ(none.build(false, 300, false)->picture, std::nullopt) << "no still, no picture, still a report";
}

TEST(StatusBuilder, IconsForTheAppsShownAtMost24) {
    Builder b;
    MacSpaces spaces;
    // These 30 apps with the front app and the player make 32 different ids, more than the limit
    // allows. The two spaces added next bring an empty id and a repeated one, neither of which may
    // take a place.
    for (std::uint64_t i = 1; i <= 30; ++i) spaces.spaces.push_back(MacSpace{i, std::nullopt, "app" + std::to_string(i)});
    spaces.spaces.push_back(MacSpace{31, std::nullopt, ""});
    spaces.spaces.push_back(MacSpace{32, std::nullopt, "app1"});
    b.spaces = spaces;
    b.probes->readings.nowPlaying = MacStatus::NowPlaying{"org.music.Player", "Music", "Song"};
    const auto status = b.build(true, std::nullopt, false);
    ASSERT_EQ(b.iconRequests.size(), 1u);
    const auto& asked = b.iconRequests.front();
    EXPECT_EQ(asked.size(), StatusBuilder::iconLimit);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "app1"), 1);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), ""), 0);
    // The front app and the player come before the apps of the spaces, so cutting the list at the
    // limit drops only apps from its end.
    EXPECT_EQ(asked[0], "org.gnome.Nautilus") << "the front app is never crowded out";
    EXPECT_EQ(asked[1], "org.music.Player");
    ASSERT_TRUE(status->icons);
    EXPECT_EQ(status->icons->size(), StatusBuilder::iconLimit);

    Builder few;
    few.probes->readings.nowPlaying = MacStatus::NowPlaying{"org.music.Player", "Music", "Song"};
    few.build(true, std::nullopt, false);
    EXPECT_EQ(few.iconRequests,
              (std::vector<std::vector<std::string>>{{"org.gnome.Nautilus", "org.music.Player"}}))
        << "the front app and the playing one";
}

TEST(StatusBuilder, TheReportWaitsForTheSharedLoadAndAClosedBuilderAnswersNothing) {
    Builder b;
    b.probes->holdLoad = true;
    b.probes->load = 0.5;
    auto builder = b.make();
    std::vector<MacStatus> built;
    // Posts a build and settles. The inner callback refers to the test's own builder and list, so
    // later calls add to the same answers.
    const auto ask = [&] {
        b.queue->async([&] { builder->build(false, 300, false, [&](MacStatus status) { built.push_back(status); }); });
        b.settle();
    };
    ask();
    EXPECT_TRUE(built.empty()) << "the load is still being measured";
    EXPECT_EQ(b.probes->reads, 1) << "the other probes did not wait for it";
    b.probes->releaseLoads();
    b.settle();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built.front().cpu, 0.5);

    // Closed halfway: the steps still queued do nothing, and nothing answers.
    b.queue->async([&] { builder->build(false, 300, false, [&](MacStatus status) { built.push_back(status); }); });
    // Runs only the engine queue, so the second build has begun and its later steps are still
    // waiting when the close is posted behind them.
    b.queue->runUntilIdle();
    b.queue->async([&] { builder->close(); });
    b.settle();
    b.probes->releaseLoads();
    b.settle();
    // Still the one read of the first build: the second was closed before its worker step, and its
    // load, though released, leads to no answer.
    EXPECT_EQ(b.probes->reads, 1);
    EXPECT_EQ(b.previewSides.size(), 1u);
    ask();
    EXPECT_EQ(built.size(), 1u);
    // The second load read belongs to the build that was closed halfway. The request after the
    // close adds none.
    EXPECT_EQ(b.probes->loadReads, 2) << "a closed builder starts nothing";

    // A builder dropped while a build waits on its worker leaves the worker
    // free of it.
    Builder gone;
    auto dropped = gone.make();
    gone.queue->async([&] { dropped->build(true, 300, false, [&](MacStatus status) { built.push_back(status); }); });
    // Engine and main are run by hand and the worker is not, which leaves the build waiting at its
    // worker step when the builder goes away.
    gone.queue->runUntilIdle();
    gone.main->runUntilIdle();
    dropped.reset();
    gone.settle();
    // The worker's task still runs in settle but must find the builder gone and leave the probes
    // alone.
    EXPECT_EQ(gone.probes->reads, 0);
    EXPECT_EQ(built.size(), 1u);
}

}  // namespace
