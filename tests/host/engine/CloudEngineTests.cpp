// The host's record in the cloud folder: what it says or whether it goes,
// when it is written, the status the user sees, and retries with back-off.

#include "tests/host/engine/SessionFixture.hpp"

#include "host/engine/reach/CloudPublishing.hpp"
#include "kit/reach/FakeCloudDirectory.hpp"
#include "kit/reach/FolderCloudDirectory.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

namespace {

// Checks when the cloud record is published, removed or left alone, first on the bare decision
// function and then on a whole engine with a fake directory. CloudFixture puts the fake and a
// hand-run cloud queue into the engine's services, so a test moves virtual time on and then looks
// at the calls the fake recorded. Reading those calls also empties the list, so each check covers
// only what happened since the one before. The last test drives the publisher directly against a
// real folder.
TEST(CloudPublishing, WhenTheRecordGoesIsWrittenOrIsLeftAlone) {
    const RelayEndpoint relay{"relay.example.net", 7800};
    const struct {
        std::optional<std::string> address;
        std::optional<RelayEndpoint> relay;
        AwayStatus away;
        // Three answers: true removes the record, false writes it, and no value leaves the folder
        // as it is.
        std::optional<bool> remove;
    } cases[] = {
        {"203.0.113.7:7701", std::nullopt, AwayStatus::ready, false},
        {std::nullopt, relay, AwayStatus::checking, false},
        {std::nullopt, std::nullopt, AwayStatus::checking, std::nullopt},
        {std::nullopt, std::nullopt, AwayStatus::off, true},
        {std::nullopt, std::nullopt, AwayStatus::ready, true},
        {std::nullopt, std::nullopt, AwayStatus::routerOff, false},
        {std::nullopt, std::nullopt, AwayStatus::secondRouter, false},
        {std::nullopt, std::nullopt, AwayStatus::sharedAddress, false},
        {std::nullopt, std::nullopt, AwayStatus::firewall, false},
    };
    // An address or a relay means a write, even while the router is still being checked. With
    // neither, checking decides nothing yet, off and ready remove the record, and the four blocked
    // states still write one.
    for (const auto& c : cases) {
        EXPECT_EQ(CloudPublishing::shouldRemove({"Desk", c.address, c.relay, c.away}), c.remove)
            << rawValue(c.away) << " " << c.address.value_or("-");
    }
}

struct CloudFixture : SessionFixture {
    std::shared_ptr<FakeCloudDirectory> cloud;

    // The default argument is evaluated on each call, so fixtures don't share a directory. The
    // base is built before the cloud member, which is why the callback works on the parameter and
    // fake is moved into cloud only afterwards.
    explicit CloudFixture(HostConfig config, bool remoteAccess,
                          std::shared_ptr<FakeCloudDirectory> fake = std::make_shared<FakeCloudDirectory>(),
                          const std::function<void(FakeCloudDirectory&)>& prepare = {})
        : SessionFixture(std::move(config),
                         [&](SessionFixture& s) {
                             if (prepare) prepare(*fake);
                             UserDefaults(s.defaultsFile()).set("remoteAccess", remoteAccess);
                             // This function is stored in the fixture, so it holds its own copies
                             // of the two pointers; references to the constructor's locals would
                             // dangle.
                             s.adjustServices = [fake, queue = s.cloudQueue](HostEngine::Services& services) {
                                 services.cloud = fake;
                                 services.cloudQueue = queue;
                             };
                         }),
          cloud(std::move(fake)) {}

    std::string room() const { return VelCrypto::roomID(engine->identity().hostID); }
    // Takes the whole call list, so counting one kind of call also discards the others. Two kinds
    // from the same stretch of time can't be counted with two calls of this.
    std::size_t count(const std::string& call) {
        const auto calls = cloud->takeCalls();
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
    }
};

// A relay known from the start gives the engine something to publish without any router.
HostConfig ownRelay() {
    HostConfig config;
    config.relayOverride = RelayEndpoint{"relay.example.net", 7800};
    return config;
}

TEST(EngineCloudRecord, AwayAccessOffRemovesTheRecordFiveSecondsAfterStartThenEverySixHours) {
    CloudFixture f({}, false);
    EXPECT_EQ(f.count("remove"), 0u);
    f.advance(5);
    EXPECT_EQ(f.count("remove"), 1u);
    EXPECT_EQ(f.engine->state.get().cloudStatus, "Cloud folder: ready (nothing to share until remote access is on)");
    EXPECT_TRUE(f.log.contains("cloud folder address book entry removed (nothing to share)"));
    // Six hours are 21600 seconds, counted from the removal at second 5, so the next one is due at
    // second 21605. Stopping one second short shows that it doesn't come early.
    f.advance(21600 - 1);
    EXPECT_EQ(f.count("remove"), 0u);
    f.advance(1);
    EXPECT_EQ(f.count("remove"), 1u);
}

TEST(EngineCloudRecord, ARelayIsPublishedAtOnceAndAnUnchangedEntryIsNotWrittenAgain) {
    // No time is advanced before the first check: the write has to happen while the fixture starts
    // up, without the five seconds a removal waits.
    CloudFixture f(ownRelay(), true);
    EXPECT_EQ(f.count("publish"), 1u);
    const auto record = f.cloud->record(f.room());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->hostName, "Test Mac");
    EXPECT_EQ(record->relay, (RelayEndpoint{"relay.example.net", 7800}));
    EXPECT_EQ(record->publicAddress, std::nullopt);
    EXPECT_EQ(f.engine->state.get().cloudStatus, "Cloud folder: your iPhone can look up this computer from anywhere");
    EXPECT_TRUE(f.log.contains("cloud folder address book updated"));

    // The same relay again: skipped. Another one: written.
    f.engine->set(settings::relayAddress, "relay.example.net:7800");
    f.settle();
    EXPECT_EQ(f.count("publish"), 0u);
    f.engine->set(settings::relayAddress, "relay.example.org:7900");
    f.settle();
    EXPECT_EQ(f.count("publish"), 1u);
    EXPECT_EQ(f.cloud->record(f.room())->relay, (RelayEndpoint{"relay.example.org", 7900}));
}

TEST(EngineCloudRecord, WhileTheRouterIsCheckedNothingIsWritten) {
    HostConfig config;
    config.mapPort = true;  // a router that never answers keeps it checking
    CloudFixture f(config, false);
    f.advance(5);
    EXPECT_EQ(f.engine->state.get().away, AwayStatus::checking);
    // The whole list must be empty, so the directory isn't even asked whether it is available.
    // This is the engine's side of the case where shouldRemove gives no value.
    EXPECT_TRUE(f.cloud->takeCalls().empty());
    EXPECT_EQ(f.engine->state.get().cloudStatus, std::nullopt);
}

TEST(EngineCloudRecord, WhatTheFolderSaysIsShownAndOnlyAnUnknownStateIsRetried) {
    const struct {
        CloudDirectory::Availability availability;
        std::string status;
        bool retried;
    } cases[] = {
        // No window sets the folder: the status says where it is set.
        {CloudDirectory::Availability::noAccount(),
         "Cloud folder: not set. Set \"cloudFolder\" in @FILE@ to a synced folder that your iPhone reads too, then "
         "reopen Velmora Host.",
         false},
        {CloudDirectory::Availability::restricted(), "Cloud folder: this computer can't write to the chosen folder", false},
        {CloudDirectory::Availability::unknown("the folder /x isn't there"),
         "Cloud folder: the folder /x isn't there", true},
    };
    for (const auto& c : cases) {
        // Each case gets its own engine and directory, so a retry still waiting from one case
        // can't be counted in the next.
        CloudFixture f({}, false, std::make_shared<FakeCloudDirectory>(),
                       [&](FakeCloudDirectory& cloud) { cloud.setAvailability(c.availability); });
        f.advance(5);
        // The settings file lies in a folder known only at run time, so the table holds a
        // six-character mark that is replaced here in a copy.
        auto status = c.status;
        if (const auto at = status.find("@FILE@"); at != std::string::npos)
            status.replace(at, 6, f.engine->defaults()->file().string());
        EXPECT_EQ(f.engine->state.get().cloudStatus, status);
        // Drops the calls of the first attempt, leaving only a retry to be counted below.
        f.cloud->takeCalls();
        f.advance(60);
        // A retry shows as a new availability question after the first delay of 60 seconds. The
        // two states that waiting won't cure must stay silent.
        EXPECT_EQ(f.count("availability"), c.retried ? 1u : 0u) << c.status;
    }
}

// The delay starts at 60 seconds and doubles up to 960; the next step would be 1920 but is held at
// 1800. With the first failure at second 5, the retries fall at 65, 185, 425, 905, 1865, 3665 and
// 5465.
TEST(EngineCloudRecord, FailuresRetryWithADoublingDelayAndOneRetryWaitsAtATime) {
    CloudFixture f({}, false, std::make_shared<FakeCloudDirectory>(),
                   [](FakeCloudDirectory& cloud) { cloud.setFailure("disk full"); });
    f.advance(5);
    EXPECT_EQ(f.count("remove"), 1u);
    EXPECT_EQ(f.engine->state.get().cloudStatus, "Cloud folder: couldn't save (disk full)");
    EXPECT_TRUE(f.log.contains("cloud folder publish failed: disk full"));

    // Kept only for the failure messages; the fixture has its own clock.
    double now = 5;
    for (const double delay : {60.0, 120.0, 240.0, 480.0, 960.0, 1800.0, 1800.0}) {
        // Going to one second before the retry and then over it pins the moment from both sides.
        f.advance(delay - 1);
        EXPECT_EQ(f.count("remove"), 0u) << "before " << now + delay;
        f.advance(1);
        EXPECT_EQ(f.count("remove"), 1u) << "at " << now + delay;
        now += delay;
    }

    // More requests during the outage: each fails, but only the newest
    // retry stays waiting.
    f.engine->set(settings::remoteAccess, true);
    f.settle();
    f.engine->set(settings::remoteAccess, false);
    f.settle();
    f.cloud->takeCalls();
    f.advance(1800);
    // Availability is counted because it is asked whether the attempt would publish or remove. If
    // the retries piled up instead of replacing each other, more than one question would arrive
    // within these 1800 seconds.
    EXPECT_EQ(f.count("availability"), 1u);

    // A success brings the delay back to its start.
    f.cloud->setFailure(std::nullopt);
    // Long enough for the waiting retry to run even at the longest delay, this time with a
    // directory that works.
    f.advance(1800);
    EXPECT_EQ(f.engine->state.get().cloudStatus, "Cloud folder: ready (nothing to share until remote access is on)");
    f.cloud->setFailure("disk full");
    // With a relay set, turning remote access on leads to a publish rather than a removal.
    f.engine->set(settings::relayAddress, "relay.example.org:7900");
    f.engine->set(settings::remoteAccess, true);
    f.settle();
    f.cloud->takeCalls();
    // The failed publish must be retried after 60 seconds again, not after the 1800 reached
    // earlier.
    f.advance(59);
    EXPECT_EQ(f.count("publish"), 0u);
    f.advance(1);
    EXPECT_EQ(f.count("publish"), 1u);
}

// Uses the plain session fixture, which is given no directory here. The relay would be worth
// publishing, and the time covers a full six-hour period, yet no status appears.
TEST(EngineCloudRecord, AHeadlessHostWithoutADirectoryNeverPublishes) {
    HostConfig config = ownRelay();
    config.headless = true;
    SessionFixture f(config);
    f.advance(21600);
    EXPECT_EQ(f.engine->state.get().cloudStatus, std::nullopt);
}

TEST(CloudPublishing, TwoQuickPublicationsLeaveTheNewerOnDisk) {
    TempFolder folder;
    auto queue = std::make_shared<ManualQueue>("velmora.host");
    auto cloudQueue = std::make_shared<ManualQueue>("velmora.cloud");
    // The publisher reads these through a callback that captures them by reference, so the change
    // between the two calls below is visible to it.
    CloudPublishing::Facts facts{"Desk", std::nullopt, RelayEndpoint{"a.example.net", 1}, AwayStatus::ready};
    std::vector<std::string> statuses;
    CloudPublishing publishing(queue, cloudQueue, std::make_shared<FolderCloudDirectory>(folder.path),
                               std::string(32, 'a'),
                               {[&] { return facts; }, [](const std::string&) {},
                                [&](const std::string& status) { statuses.push_back(status); }});
    // Both requests are made inside one task, so the cloud queue, which runs only when told to,
    // can't finish the first before the second is made.
    queue->async([&] {
        publishing.publish(false);
        facts.relay = RelayEndpoint{"b.example.net", 2};
        publishing.publish(false);
    });
    // Work passes between the two queues, so one can become busy again after it was drained. The
    // sum runs both in each round, and the loop ends only when neither had anything to do.
    while (queue->runUntilIdle() + cloudQueue->runUntilIdle() > 0) {
    }
    EXPECT_EQ(statuses.size(), 2u);
    // A second directory object reads the folder, so the answer comes from disk and not from
    // anything the first object might remember.
    const auto entry = FolderCloudDirectory(folder.path).lookup(std::string(32, 'a'));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->relay, (RelayEndpoint{"b.example.net", 2}));
}

}  // namespace
