#include "platform/capture/PointerHiding.hpp"
#include "platform/cover/LocalInputWatch.hpp"
#include "platform/cover/PointerHider.hpp"
#include "tests/support/LocalPerson.hpp"
#include "tests/support/WaitUntil.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace vel {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

TEST(LocalInputWatch, ReportsAPersonButNeverTheHostsOwnInput) {
    VELMORA_START_XVFB(server, {640, 480, false});
    testing::LocalPerson person(server->display());
    std::atomic<int> reports{0};
    auto watch = makeX11LocalInputWatch(server->display());
    watch->setOnLocalInput([&] { ++reports; });
    ASSERT_EQ(watch->start(), std::nullopt);
    ASSERT_EQ(watch->start(), std::nullopt);  // one watcher, not two

    testing::postAsHost(server->display(), 20);
    EXPECT_FALSE(waitUntil([&] { return reports > 0; }, 300ms));

    // One motion is one event, so it cannot arrive split over two reads:
    // a second report could only come from a second watcher.
    person.moveTo(10, 10);
    ASSERT_TRUE(waitUntil([&] { return reports >= 1; }));
    EXPECT_FALSE(waitUntil([&] { return reports > 1; }, 300ms)) << "one watcher reports each batch once";
    const int afterMove = reports;
    person.pressKey();
    ASSERT_TRUE(waitUntil([&] { return reports > afterMove; }));
    const int afterKey = reports;
    person.click(50, 60);
    EXPECT_TRUE(waitUntil([&] { return reports > afterKey; }));

    // A burst is reported per read, not once per event. How many reads it
    // takes depends on how busy the machine is, so only the order of
    // magnitude is checked.
    const int beforeBurst = reports;
    person.wiggle(1000);
    ASSERT_TRUE(waitUntil([&] { return reports > beforeBurst; }));
    EXPECT_FALSE(waitUntil([&] { return reports - beforeBurst >= 500; }, 300ms)) << reports - beforeBurst;

    watch->stop();
    const int stopped = reports;
    person.pressKey();
    EXPECT_FALSE(waitUntil([&] { return reports > stopped; }, 300ms));
    watch->stop();
}

TEST(LocalInputWatch, SaysWhyWithoutADisplay) {
    auto watch = makeX11LocalInputWatch(":65000");
    const auto failure = watch->start();
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find(":65000"), std::string::npos) << *failure;
}

TEST(PointerHider, HidesOnceAndTellsCapture) {
    VELMORA_START_XVFB(server, {640, 480, false});
    {
        PointerHider hider(server->display());
        hider.hide();
        hider.hide();
        EXPECT_TRUE(hider.hidden());
        EXPECT_TRUE(hostHidesPointer());
        hider.show();
        EXPECT_FALSE(hostHidesPointer());
        hider.hide();
    }
    // Gone with its owner.
    EXPECT_FALSE(hostHidesPointer());

    PointerHider nowhere(":65000");
    nowhere.hide();
    EXPECT_FALSE(nowhere.hidden());
    EXPECT_FALSE(hostHidesPointer());
}

}  // namespace
}  // namespace vel
