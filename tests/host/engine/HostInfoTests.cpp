/*
 * Checks the HostInfo message a phone receives against the host's permissions, displays, relay
 * settings and encoder. The first test is a table: each row prepares the fakes before the engine
 * exists, changes settings afterwards, opens a stream and compares the last message with
 * plainHost() plus the row's differences. The second holds a capture start open to show which
 * frame rate is reported while a new one is pending and after it fails.
 */
#include "tests/host/engine/MediaFixture.hpp"

#include "kit/protocol/messages/HostInfo.hpp"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::testing;

namespace {

// What a host with the fixture's fakes says before any video exists.
HostInfo plainHost() {
    // The whole message is compared, so a field not set here has to arrive as HostInfo's own
    // default. Each table row changes only what its state should alter.
    HostInfo info;
    info.hostName = "Test Mac";
    info.screenRecordingGranted = true;
    info.accessibilityGranted = false;
    info.displays = std::vector<DisplayDescriptor>{};
    info.locked = false;
    info.lockScreenShown = false;
    info.lanAddress = "192.168.1.20";
    info.fps = 60;
    info.away = "off";
    info.apps = true;
    info.previews = true;
    info.copy = true;
    info.spaces = true;
    info.status = true;
    return info;
}

}  // namespace

TEST(HostDescription, followsTheHostsStateAtTheMoment) {
    struct Case {
        const char* name;
        HostConfig config;
        std::function<void(SessionFixture&)> prepare;  // before the engine exists
        std::function<void(HostEngine&)> settings;     // main thread, before the phone comes
        std::function<void(HostInfo&)> expect;         // applied to plainHost()
    };
    HostConfig testPattern;
    testPattern.testPattern = true;
    testPattern.dryRunInput = true;
    HostConfig relayOverride;
    relayOverride.relayOverride = RelayEndpoint{"10.1.2.3", 7000};
    const Case cases[] = {
        {"plain host", {}, nullptr, nullptr, [](HostInfo&) {}},
        {"test pattern and dry-run input", testPattern,
         [](SessionFixture& f) {
             f.adjustServices = [](HostEngine::Services& s) { s.screenRecordingGranted = [] { return false; }; };
         },
         nullptr,
         [](HostInfo& i) {
             i.accessibilityGranted = true;
             i.displays = std::vector{DisplayDescriptor{1, "Test Pattern", 1440, 900, true}};
             i.displayID = 1;
             i.previews = false;
         }},
        {"no permission", {},
         [](SessionFixture& f) {
             f.adjustServices = [](HostEngine::Services& s) { s.screenRecordingGranted = [] { return false; }; };
         },
         nullptr, [](HostInfo& i) { i.screenRecordingGranted = false; }},
        {"remote access off", {}, nullptr,
         [](HostEngine& e) {
             // The relay address is valid and set first, so the missing relay, and away staying
             // "off", can come only from remote access being off.
             e.set(settings::relayAddress, "relay.example.org");
             e.set(settings::remoteAccess, false);
         },
         [](HostInfo& i) { i.relay = std::nullopt; }},
        {"own relay", {}, nullptr, [](HostEngine& e) { e.set(settings::relayAddress, "relay.example.org"); },
         [](HostInfo& i) {
             // The address names no port, so 7700 is filled in. In the row with port 99999, above
             // the highest TCP port 65535, no relay is given and away stays "off".
             i.relay = RelayEndpoint{"relay.example.org", 7700};
             i.away = "ready";
         }},
        {"relay from the command line", relayOverride, nullptr, nullptr,
         [](HostInfo& i) {
             i.relay = RelayEndpoint{"10.1.2.3", 7000};
             i.away = "ready";
         }},
        {"own relay that does not parse", {}, nullptr, [](HostEngine& e) { e.set(settings::relayAddress, "relay.example.org:99999"); },
         [](HostInfo& i) { i.relay = std::nullopt; }},
        {"router mapping wanted", {}, nullptr, [](HostEngine& e) { e.set(settings::reachAnywhere, true); },
         [](HostInfo& i) { i.away = "checking"; }},
        {"no private address", {}, [](SessionFixture& f) { f.lanAddress = std::nullopt; }, nullptr,
         [](HostInfo& i) { i.lanAddress = std::nullopt; }},
        {"two displays: all of them too, no phone shape", {},
         [](SessionFixture& f) {
             f.displayModes->displays = {FakeDisplayModes::display(2, "DP-1", {{1920, 1080}}, false, 1440),
                                         FakeDisplayModes::display(1, "eDP-1", {{1440, 900}})};
             f.displayModes->displays[1].primary = true;
         },
         nullptr,
         [](HostInfo& i) {
             // The primary display comes first though the fake lists it second. All Displays spans
             // both side by side: 1440 + 1920 = 3360 wide and 1080, the taller of the two, high.
             i.displays = std::vector{DisplayDescriptor{1, "Built-in Display", 1440, 900, true},
                                      DisplayDescriptor{2, "External Display", 1920, 1080, false},
                                      DisplayDescriptor{DisplayDescriptor::allDisplays, "All Displays", 3360, 1080, false}};
             i.displayID = 1;
         }},
        {"one virtual display: the phone shape and Larger Text offered", {},
         [](SessionFixture& f) {
             f.displayModes->displays = {FakeDisplayModes::display(5, "DUMMY0", {{2048, 1152}, {1600, 900}}, true)};
         },
         nullptr,
         [](HostInfo& i) {
             // The size is that of the first mode, 2048 by 1152, and a lone display gets no All
             // Displays entry. phoneShape and largerText are set to false rather than left empty,
             // which is how they are offered.
             i.displays = std::vector{DisplayDescriptor{5, "External Display", 2048, 1152, true}};
             i.displayID = 5;
             i.phoneShape = false;
             i.largerText = false;
         }},
    };
    for (const auto& c : cases) {
        SessionFixture f(c.config, c.prepare);
        if (c.settings) c.settings(*f.engine);
        f.settle();
        auto phone = f.openStream();
        auto expected = plainHost();
        c.expect(expected);
        EXPECT_EQ(phone->lastJSON<HostInfo>(MessageType::hostInfo), expected) << c.name;
    }
}

// The phone decodes what the running encoder makes: a rate asked for later
// counts only once an encoder runs at it.
TEST(HostDescription, theFrameRateIsTheRunningEncodersWhileOneRuns) {
    // Declared before the fixture so that it outlives the engine whose encoders it counts.
    EncoderProbe probe;
    SessionFixture f(HostConfig{}, probe.install([](HostEngine::Services& s) {
        s.screenRecordingGranted = [] { return false; };
    }));
    ASSERT_TRUE(f.waitForWarmUp());
    // Capture starts now wait for completeStart(), which lets the test act while one is pending.
    f.media->holdStarts();
    auto phone = f.openSession();
    auto info = streamRequest();
    info.frameRate = FrameRate::fps30;
    phone->sendJSON(MessageType::clientHello, info);
    f.settle();
    show(f, probe, TestPatternGenerator(320, 200).nextFrame());
    EXPECT_EQ(phone->lastJSON<HostInfo>(MessageType::hostInfo)->fps, 30);

    // Asked for 60 while the start is still out; the start then fails and
    // the phone is told, before any picture reached a 60 fps encoder.
    info.frameRate = FrameRate::fps60;
    phone->sendJSON(MessageType::settings, info);
    f.settle();
    // Counted after the request for 60 has been handled, so the one further message can only be
    // due to the failed start.
    const auto before = phone->count(MessageType::hostInfo);
    f.media->completeStart(CaptureError::noDisplay());
    f.settle();
    ASSERT_EQ(phone->count(MessageType::hostInfo), before + 1);
    // The phone asked for 60, but the failed start left the 30 fps encoder as the only one made,
    // so 30 is still the true rate.
    EXPECT_EQ(phone->lastJSON<HostInfo>(MessageType::hostInfo)->fps, 30);
    EXPECT_EQ(probe.made, 1);
}
