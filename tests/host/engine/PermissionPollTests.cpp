/*
 * Checks how the host learns that the screen recording grant has changed: by polling on the main
 * queue, or, when headless, only through refreshPermissions. The probe reads a flag shared with
 * the test, and a change must reach both the published state and the streaming phone.
 */
#include "kit/protocol/messages/HostInfo.hpp"
#include "tests/host/engine/SessionFixture.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

namespace {

// The screen's grant as the probe answers it, changed by the test.
std::function<void(SessionFixture&)> probedBy(std::shared_ptr<bool> granted) {
    // The flag is captured by value as a shared pointer, so the probe can read it for as long as
    // the host keeps it.
    return [granted](SessionFixture& f) {
        f.adjustServices = [granted](HostEngine::Services& s) { s.screenRecordingGranted = [granted] { return *granted; }; };
    };
}

// The poll runs on the main queue, which has a clock of its own here.
void advanceBoth(SessionFixture& f, double s) {
    f.main->advance(seconds(s));
    f.advance(s);
}

}  // namespace

TEST(PermissionPoll, AGrantIsPickedUpWithinTwoSecondsAndTheStreamingPhoneHearsOfIt) {
    auto granted = std::make_shared<bool>(false);
    SessionFixture f({}, probedBy(granted));
    auto phone = f.openStream();
    ASSERT_TRUE(phone->waitFor(MessageType::hostInfo));
    // Counted from here, as opening the stream already sends the info.
    const auto infos = phone->count(MessageType::hostInfo);

    advanceBoth(f, 10);
    EXPECT_EQ(phone->count(MessageType::hostInfo), infos) << "nothing changed, nothing sent";

    *granted = true;
    // Just short of two seconds after the flag changes, then just past it at 2.1 s.
    advanceBoth(f, 1.9);
    EXPECT_FALSE(f.engine->state.get().screenRecordingGranted);
    advanceBoth(f, 0.2);
    EXPECT_TRUE(f.engine->state.get().screenRecordingGranted);
    ASSERT_EQ(phone->count(MessageType::hostInfo), infos + 1);
    EXPECT_TRUE(phone->lastJSON<HostInfo>(MessageType::hostInfo)->screenRecordingGranted);
}

TEST(PermissionPoll, AHeadlessHostDoesNotPollButAsksWhenTold) {
    auto granted = std::make_shared<bool>(false);
    HostConfig config;
    config.headless = true;
    SessionFixture f(config, probedBy(granted));
    *granted = true;
    advanceBoth(f, 10);
    EXPECT_FALSE(f.engine->state.get().screenRecordingGranted);
    f.engine->refreshPermissions();
    EXPECT_TRUE(f.engine->state.get().screenRecordingGranted);
}
