// What a streaming phone asks of the workers ends with its session, and a
// phone that asks faster than the workers go holds them to a bounded amount
// of its work.

#include "tests/host/engine/SessionFixture.hpp"

#include "kit/mac/MacApp.hpp"
#include "kit/mac/StatusRequest.hpp"
#include "kit/protocol/messages/ByeInfo.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

namespace {

// The engine with its workers stopped: what the phone asks waits there
// until the test lets the workers run.
struct HeldWorkers : SessionFixture {
    PairedDevice device = addPairing(VelCrypto::newID());

    // Everything but the workers runs.
    void settleAround() {
        while (queue->runUntilIdle() + main->runUntilIdle() + store->runUntilIdle() > 0) {
        }
    }
    std::unique_ptr<TestPhone> stream() {
        auto phone = connect("192.168.1.30", device.deviceID);
        phone->startSession(device.secret);
        settle();
        phone->hello();
        settle();
        return phone;
    }
    // The channel takes a moment to close after the bye.
    void leave(TestPhone& phone) {
        phone.sendJSON(MessageType::bye, ByeInfo{"disconnected"});
        queue->advance(seconds(0.3));
        settleAround();
        ASSERT_EQ(engine->streaming(), nullptr);
    }
    std::size_t iconLookups() const { return installedApps->iconsAsked().size(); }
};

std::vector<std::string> manyIDs(std::size_t count, const std::string& prefix = "app.") {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < count; ++i) ids.push_back(prefix + std::to_string(i));
    return ids;
}

}  // namespace

// A phone floods icon requests, leaves and comes back: the worker holds one
// batch of its icons, does none of them once it has gone, and the next
// session's list and icons are the only work it does.
TEST(SessionWork, anIconFloodEndsWithItsSessionAndHoldsUpNoOther) {
    HeldWorkers f;
    f.installedApps->apps = {{"files", "Files", ""}};
    auto phone = f.stream();
    for (int request = 0; request < 100; ++request) {
        phone->sendJSON(MessageType::appIcons, manyIDs(500, "app." + std::to_string(request % 3) + "."));
    }
    f.settleAround();
    EXPECT_EQ(f.appsQueue->pending(), 1u);

    f.leave(*phone);
    f.settle();
    EXPECT_EQ(f.iconLookups(), 0u);

    auto again = f.stream();
    again->send(MessageType::appList);
    again->sendJSON(MessageType::appIcons, std::vector<std::string>{"files"});
    f.settle();
    EXPECT_EQ(again->count(MessageType::appList), 1u);
    EXPECT_EQ(again->count(MessageType::appIcons), 1u);
    EXPECT_EQ(f.installedApps->iconsAsked(), std::vector<std::string>{"files"});
}

// Lists and opens asked for again and again wait on the worker one list
// read and four opens at most; those an ended session left are not done.
TEST(SessionWork, listsAndOpensAskedInAFloodWaitBoundedAndEndWithTheSession) {
    HeldWorkers f;
    f.installedApps->apps = {{"files", "Files", ""}};
    auto phone = f.stream();
    for (int i = 0; i < 100; ++i) phone->send(MessageType::appList);
    f.settleAround();
    EXPECT_EQ(f.appsQueue->pending(), 1u);
    f.settle();
    // The requests that came while the list was read share the next read.
    EXPECT_EQ(phone->count(MessageType::appList), 2u);

    for (int i = 0; i < 100; ++i) phone->send(MessageType::openApp, bytesOf("files"));
    phone->send(MessageType::appList);
    f.settleAround();
    EXPECT_EQ(f.appsQueue->pending(), 4u + 1u);
    f.leave(*phone);
    f.settle();
    EXPECT_TRUE(f.installedApps->opened().empty());
    EXPECT_EQ(phone->count(MessageType::appList), 2u);
}

// The status build under way for a session that ends stops before its next
// step: the probes are not read for a phone that has gone.
TEST(SessionWork, aStatusBuildForAnEndedSessionStops) {
    HeldWorkers f;
    auto phone = f.stream();
    phone->sendJSON(MessageType::status, StatusRequest{.picture = 600, .icons = true});
    f.settleAround();
    ASSERT_GT(f.statusWorker->pending(), 0u);
    f.leave(*phone);
    f.settle();
    EXPECT_EQ(f.probes->reads, 0);
    EXPECT_EQ(phone->count(MessageType::status), 0u);

    // The next session's status is built and sent.
    auto again = f.stream();
    again->sendJSON(MessageType::status, StatusRequest{});
    f.settle();
    EXPECT_EQ(f.probes->reads, 1);
    EXPECT_EQ(again->count(MessageType::status), 1u);
}
