/*
 * Drives a real X server (Xvfb) through the injector and checks what a probe window on that
 * display receives, or which keys the server still reports as held. The fixture's tests share one
 * server, so its SetUp() puts the layout back to "us" and opens a new probe before each test. A
 * test posts events, then waits on the probe or on waitUntilHandled() before it reads counts or
 * held keys. The last two tests start servers of their own, one without XTEST and one that is
 * killed and restarted.
 */
#include "kit/keyboard/MacKeyCode.hpp"
#include "platform/input/KeymapIndex.hpp"
#include "platform/input/SessionInjector.hpp"
#include "platform/input/XTestInjector.hpp"
#include "platform/keyboard/XkbDisplay.hpp"
#include "platform/x11/XcbConnection.hpp"

#include "tests/support/ChildProcess.hpp"
#include "tests/support/XProbeWindow.hpp"
#include "tests/support/WaitUntil.hpp"
#include "tests/support/XvfbDisplay.hpp"
#include "tests/support/XvfbServer.hpp"

#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace vel {
namespace {

using testing::ChildProcess;
using testing::ProbeEvent;
using testing::XProbeWindow;
using testing::XvfbDisplay;
namespace K = MacKeyCode;

bool onCI() {
    const char* ci = std::getenv("CI");
    // The null check comes first because a std::string cannot be made from a null pointer. Only
    // the exact value "true" counts; "1" does not.
    return ci && std::string(ci) == "true";
}

// Replaces the keymap of the running server through the real tool, as a desktop would. True only
// if the tool exits with 0 in the time given.
bool setxkbmap(const std::string& display, const std::string& layout) {
    ChildProcess tool("/usr/bin/setxkbmap", {"-display", display, "-layout", layout});
    return tool.wait(std::chrono::seconds(20)) == 0;
}

InputEvent key(std::uint16_t code, bool down) { return InputEvent::Key{code, down}; }

// The detail is the X keycode for key events and the button number for button events, so one
// helper serves both.
std::size_t count(const std::vector<ProbeEvent>& events, ProbeEvent::Kind kind, std::uint8_t detail) {
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const ProbeEvent& e) {
        return e.kind == kind && e.detail == detail;
    }));
}

// The keycodes without symbols, as the server has them now.
std::set<std::uint8_t> emptyKeycodes(const std::string& display) {
    auto x = XcbConnection::open(display);
    // XKB has to be set up on this connection before the keymap can be read from it, and it also
    // gives the device id used below.
    const auto keyboard = setUpXkb(*x);
    XkbContextPtr context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    XkbKeymapPtr keymap(
        xkb_x11_keymap_new_from_device(context.get(), x->get(), keyboard.deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS));
    return keymap ? KeymapIndex::emptyKeycodes(keymap.get()) : std::set<std::uint8_t>{};
}

// State on the shared server outlives a test: a layout set by one is still there for the next,
// which is why SetUp() sets it again.
class XTestInjectorTest : public ::testing::Test {
protected:
    // The fixture object is made anew for each test, so the server is held by a static pointer,
    // which TearDownTestSuite() deletes. It is null if Xvfb did not start.
    static void SetUpTestSuite() { display = XvfbDisplay::start().release(); }
    static void TearDownTestSuite() {
        delete display;
        display = nullptr;
    }

    void SetUp() override {
        // Both macros return from SetUp(), so the null display is not used below, and gtest then
        // leaves out the test body. On CI a missing server is a failure, elsewhere a skip.
        if (!display) {
            if (onCI()) FAIL() << "Xvfb did not start";
            GTEST_SKIP() << "no Xvfb";
        }
        ASSERT_TRUE(setxkbmap(display->name(), "us"));
        probe = XProbeWindow::open(display->name());
        ASSERT_TRUE(probe);
    }

    std::unique_ptr<XTestInjector> makeInjector() {
        auto injector = std::make_unique<XTestInjector>(display->name());
        // The bounds match the server's screen, so fractions map onto it: MoveTo 0.5, 0.5 lands on
        // 512,384.
        injector->setTargetBounds({0, 0, 1024, 768});
        return injector;
    }

    void tap(XTestInjector& injector, std::uint16_t code) {
        injector.post(key(code, true));
        injector.post(key(code, false));
    }

    static inline XvfbDisplay* display = nullptr;
    std::unique_ptr<XProbeWindow> probe;
};

TEST_F(XTestInjectorTest, keysArriveByTheirPlaceWithTheModifiersTheServerSeesHeld) {
    auto injector = makeInjector();
    tap(*injector, K::a);
    injector->post(key(K::shift, true));
    tap(*injector, K::a);
    injector->post(key(K::shift, false));
    // Both shifts down, one up: still shifted.
    injector->post(key(K::shift, true));
    injector->post(key(K::rightShift, true));
    injector->post(key(K::shift, false));
    tap(*injector, K::b);
    injector->post(key(K::rightShift, false));
    // Caps Lock gives capitals while it is held, not after.
    injector->post(key(K::capsLock, true));
    tap(*injector, K::c);
    tap(*injector, K::d);
    injector->post(key(K::capsLock, false));
    tap(*injector, K::e);
    // Command serves as the end marker: the fn tap after it sends nothing, so once the release of
    // Super_L is in, the letters before it are in too.
    tap(*injector, K::command);
    // fn has no key here.
    tap(*injector, K::function);
    EXPECT_TRUE(probe->waitFor([](const std::vector<ProbeEvent>& events) {
        return std::any_of(events.begin(), events.end(), [](const ProbeEvent& e) {
            return e.kind == ProbeEvent::Kind::keyRelease && e.keysym == XKB_KEY_Super_L;
        });
    }));
    EXPECT_EQ(probe->typed(), "aABCDe");
    injector->waitUntilHandled();
    // Counts events posted, not keys sent: eleven of the posts are downs, eleven ups, and the fn
    // tap adds its two although it has no key.
    EXPECT_EQ(injector->postedCount(), 24);

    // Right Option is the key right of the space bar: AltGr in German.
    probe->clear();
    // The layout changes under a living injector. It presses keys by place, so the same Mac codes
    // now give German characters: Q with AltGr is "@" and the Y place is "z".
    ASSERT_TRUE(setxkbmap(display->name(), "de"));
    injector->post(key(K::rightOption, true));
    tap(*injector, K::q);
    injector->post(key(K::rightOption, false));
    tap(*injector, K::y);  // where a German keyboard has Z
    EXPECT_TRUE(probe->waitForTyped("@z"));
}

TEST_F(XTestInjectorTest, textArrivesInOrderOnceWithoutTheHeldModifiersAndSpareKeysAreGivenBack) {
    const auto emptyBefore = emptyKeycodes(display->name());
    auto injector = makeInjector();
    injector->post(key(K::control, true));
    // The literal is split before "e" because a hex escape takes in every hex digit that follows,
    // and "e" is one. The text mixes characters with a key, without one, beyond the 16-bit range
    // and a combining accent.
    injector->post(InputEvent::Text{"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" "e\xCC\x81\tb\n"});
    tap(*injector, K::x);
    injector->post(key(K::control, false));
    // The newline arrives as a carriage return, which is what the Return key types, and x with
    // Control held arrives as \x18.
    EXPECT_TRUE(probe->waitForTyped("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" "e\xCC\x81\tb\r\x18"))
        << probe->typed();
    injector->waitUntilHandled();
    // A text counts as one event however many characters it has: Control down, the text, x down, x
    // up, Control up.
    EXPECT_EQ(injector->postedCount(), 5);
    // Control was lifted around the text and held again after it.
    std::vector<std::uint32_t> withControl;
    for (const auto& e : probe->events())
        if (e.kind == ProbeEvent::Kind::keyPress && (e.state & XCB_MOD_MASK_CONTROL)) withControl.push_back(e.keysym);
    EXPECT_EQ(withControl, std::vector<std::uint32_t>{XKB_KEY_x});

    // Destroying the injector is what gives the spare keycodes back, so the server's keymap is
    // read only after this.
    injector.reset();
    EXPECT_EQ(emptyKeycodes(display->name()), emptyBefore);
}

TEST_F(XTestInjectorTest, moreCharactersWithoutKeysThanSpareKeysStillArriveInOrder) {
    auto injector = makeInjector();
    // 30 different ideographs: more than the spare keys, twice over.
    std::string text;
    // Encodes each code point as three UTF-8 bytes, the form for U+0800 to U+FFFF. 0x4E00 gives E4
    // B8 80: 0xE0 | 4, 0x80 | 0x38, 0x80 | 0.
    for (char32_t c = 0x4E00; c < 0x4E00 + 30; ++c) {
        std::string one;
        one += static_cast<char>(0xE0 | (c >> 12));
        one += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        one += static_cast<char>(0x80 | (c & 0x3F));
        text += one;
    }
    injector->post(InputEvent::Text{text});
    injector->post(InputEvent::Text{text});
    EXPECT_TRUE(probe->waitForTyped(text + text, std::chrono::seconds(20))) << probe->typed();
}

TEST_F(XTestInjectorTest, aNewKeymapTakesTheSpareBindingsAndTheyAreMadeAgain) {
    auto injector = makeInjector();
    injector->post(InputEvent::Text{"\xE2\x82\xAC"});
    ASSERT_TRUE(probe->waitForTyped("\xE2\x82\xAC"));
    // Setting a layout replaces the whole keymap, and the binding made for the euro sign goes with
    // it, even though the layout is the same as before. The wait above makes sure the first
    // character was read under the old keymap.
    ASSERT_TRUE(setxkbmap(display->name(), "us"));
    injector->post(InputEvent::Text{"\xE2\x82\xAC"});
    EXPECT_TRUE(probe->waitForTyped("\xE2\x82\xAC\xE2\x82\xAC")) << probe->typed();
}

TEST_F(XTestInjectorTest, theServerRepeatsHeldKeysButNeverEscapeReturnTabOrFunctionKeys) {
    auto injector = makeInjector();
    injector->post(key(K::returnKey, true));
    injector->post(key(K::f5, true));
    injector->waitUntilHandled();
    // Tapped at their down: nothing left held that the server could repeat.
    const auto held = testing::xtestKeysDown(display->name());
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->empty());
    injector->post(key(K::returnKey, false));
    injector->post(key(K::f5, false));

    injector->post(key(K::a, true));
    // One press is the posted down; two more can only be repeats made by the server, as nothing
    // else is posted meanwhile. Keycode 38 is the A key.
    EXPECT_TRUE(probe->waitFor([](const auto& events) { return count(events, ProbeEvent::Kind::keyPress, 38) >= 3; }));
    injector->post(key(K::a, false));
    injector->waitUntilHandled();
    const auto events = probe->events();
    // Keycode 36 is Return and 71 is F5. Exactly one press and one release of Return also shows
    // that the later up, posted after the tap, sent nothing more.
    EXPECT_EQ(count(events, ProbeEvent::Kind::keyPress, 36), 1u);
    EXPECT_EQ(count(events, ProbeEvent::Kind::keyRelease, 36), 1u);
    EXPECT_EQ(count(events, ProbeEvent::Kind::keyPress, 71), 1u);
}

TEST_F(XTestInjectorTest, releaseAllEmptiesTheXTestKeyboardAndSendsNothingWhenNothingIsHeld) {
    auto injector = makeInjector();
    injector->post(key(K::command, true));
    injector->post(key(K::shift, true));
    injector->post(key(K::a, true));
    injector->post(InputEvent::Media{MediaKey::volumeUp, true});
    injector->post(InputEvent::Button{MouseButton::left, true});
    injector->waitUntilHandled();
    auto held = testing::xtestKeysDown(display->name());
    ASSERT_TRUE(held);
    // The X keycodes of Command, Shift, A and volume up, each its evdev code plus 8: 125 gives
    // 133, 42 gives 50. The mouse button is not a key and is checked through the probe.
    for (std::uint8_t keycode : {133, 50, 38, 123}) EXPECT_NE(std::find(held->begin(), held->end(), keycode), held->end());
    injector->post(InputEvent::ReleaseAll{});
    injector->waitUntilHandled();
    held = testing::xtestKeysDown(display->name());
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->empty());
    // The button goes last: once the probe has it, it has everything before.
    ASSERT_TRUE(probe->waitFor([](const auto& events) { return count(events, ProbeEvent::Kind::buttonRelease, 1) == 1; }));

    probe->clear();
    injector->post(InputEvent::ReleaseAll{});
    tap(*injector, K::b);
    // The probe hears the server's events in order: once b's release is in,
    // anything the second release-all had sent would be in before it.
    ASSERT_TRUE(probe->waitFor([](const auto& events) { return count(events, ProbeEvent::Kind::keyRelease, 56) == 1; }));
    const auto events = probe->events();
    // Just the press and release of b, keycode 56. An extra release from the second release-all
    // would make the list longer.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].detail, 56);
}

TEST_F(XTestInjectorTest, aKeyADeadClientLeftDownIsReleasedAtStart) {
    {
        auto other = XcbConnection::open(display->name());
        xcb_test_fake_input(other->get(), XCB_KEY_PRESS, 38, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // Waiting for a reply makes sure the server has handled the fake press before this
        // connection closes at the end of the block. The key stays down after its client is gone.
        other->reply(xcb_get_input_focus_reply, xcb_get_input_focus(other->get()));
    }
    auto witness = XcbConnection::open(display->name());
    witness->reply(xcb_get_input_focus_reply, xcb_get_input_focus(witness->get()));
    auto held = testing::xtestKeysDown(display->name());
    ASSERT_TRUE(held);
    ASSERT_EQ(*held, std::vector<std::uint8_t>{38});

    // No key event is posted, so the release has to come from starting the injector.
    auto injector = makeInjector();
    injector->waitUntilHandled();
    held = testing::xtestKeysDown(display->name());
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->empty());
}

TEST_F(XTestInjectorTest, mediaKeysAreHeldUntilTheirUp) {
    auto injector = makeInjector();
    injector->post(InputEvent::Media{MediaKey::next, true});
    injector->post(InputEvent::Media{MediaKey::next, false});
    injector->post(InputEvent::Media{MediaKey::volumeDown, true});
    EXPECT_TRUE(probe->waitFor([](const std::vector<ProbeEvent>& events) {
        // Exactly three events: the press and release of "next", then a press of volume down,
        // whose up is never posted.
        return events.size() == 3 && events[0].keysym == 0x1008FF17 && events[1].kind == ProbeEvent::Kind::keyRelease &&
               events[2].keysym == 0x1008FF11;
    }));
}

TEST_F(XTestInjectorTest, pointerMovesClicksDragsAndScrollsOnTheDisplay) {
    auto injector = makeInjector();
    using E = InputEvent;
    injector->post(E::MoveTo{0.5f, 0.5f});
    injector->post(E::Button{MouseButton::right, true});
    injector->post(E::Button{MouseButton::right, false});
    injector->post(E::Button{MouseButton::middle, true});
    injector->post(E::Button{MouseButton::middle, false});
    injector->post(E::Button{MouseButton::left, true});
    injector->post(E::MoveBy{10, 5});
    injector->post(E::Button{MouseButton::left, false});
    // Off the right edge: one pixel inside it.
    injector->post(E::MoveBy{5000, 0});
    // A scroll becomes button clicks, one per 60 units here: 120 vertically is button 4 twice,
    // then -60 horizontally is button 7 once.
    injector->post(E::Scroll{-60, 120, ScrollPhase::changed});
    // Not a value any phone sends: dropped.
    injector->post(E::MoveBy{0, 2'000'000});
    injector->post(E::MoveTo{0, 0});
    injector->waitUntilHandled();
    // The dropped move is counted as well; it shows only by leaving no motion in the list below.
    EXPECT_EQ(injector->postedCount(), 12);

    // The move to 0,0 is posted last, so its motion means the earlier events have arrived.
    const auto ok = probe->waitFor([](const std::vector<ProbeEvent>& events) {
        return !events.empty() && events.back().kind == ProbeEvent::Kind::motion && events.back().x == 0;
    });
    ASSERT_TRUE(ok);
    using Kind = ProbeEvent::Kind;
    std::vector<std::string> seen;
    for (const auto& e : probe->events()) {
        switch (e.kind) {
            case Kind::motion:
                seen.push_back("move " + std::to_string(e.x) + "," + std::to_string(e.y) +
                               ((e.state & XCB_BUTTON_MASK_1) ? " dragging" : ""));
                break;
            case Kind::buttonPress: seen.push_back("press " + std::to_string(e.detail)); break;
            case Kind::buttonRelease: seen.push_back("release " + std::to_string(e.detail)); break;
            default: break;
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"move 512,384", "press 3", "release 3", "press 2", "release 2", "press 1",
                                              "move 522,389 dragging", "release 1", "move 1023,389", "press 4",
                                              "release 4", "press 4", "release 4", "press 7", "release 7", "move 0,0"}));

    // Placing the pointer moves it only when it is off the rectangle.
    injector->placePointer({100, 100, 200, 200}, std::nullopt);
    injector->placePointer({100, 100, 200, 200}, Rect{0, 0, 1024, 768});
    injector->placePointer({0, 0, 0, 0}, std::nullopt);
    injector->waitUntilHandled();
    // Only the first placement adds to the 12: the pointer goes from 0,0 to the middle of the
    // rectangle, 100 + 200 / 2 = 200 on both axes. It is then inside already, and the empty
    // rectangle moves nothing.
    EXPECT_EQ(injector->postedCount(), 13);
    EXPECT_TRUE(probe->waitFor([](const std::vector<ProbeEvent>& events) {
        return events.back().kind == ProbeEvent::Kind::motion && events.back().x == 200 && events.back().y == 200;
    }));
}

TEST_F(XTestInjectorTest, onlyAnX11SessionWithXTestCanPostInput) {
    EXPECT_TRUE(SessionInjector("", "x11", display->name()).canPost());
    const std::string broken = "/nonexistent/velmora-x11:0";
    // Each case lacks one thing: a session that is not Wayland, an X11 session type, a display
    // name, or a display that can be opened. The first tuple is spelled out so that the braced
    // ones take its type.
    for (const auto& [wayland, type, name] :
         {std::tuple{"wayland-0", "wayland", display->name()}, {"", "wayland", display->name()}, {"", "x11", ""},
          {"", "x11", broken}}) {
        SessionInjector session(wayland, type, name);
        EXPECT_FALSE(session.canPost()) << wayland << " " << type << " " << name;
        session.post(InputEvent::Key{K::a, true});
        EXPECT_EQ(session.postedCount(), 0);
    }
}

// Why input cannot be posted is what the host logs, so it names the cause.
TEST(SessionInjector, saysWhyItCannotPost) {
    VELMORA_START_XVFB(server, testing::XvfbServer::Options{.xtest = false});
    const std::string broken = "/nonexistent/velmora-x11:0";
    for (const auto& [name, code, why] :
         {std::tuple{server->display(), X11Error::Code::missingExtension,
                     std::string("the X server has no XTEST extension to post input with")},
          {broken, X11Error::Code::cannotOpen, "can't connect to the X display " + broken}}) {
        try {
            XTestInjector injector(name);
            // Reached only when the constructor does not throw, which is itself the failure.
            ADD_FAILURE() << name << " was taken for a display that can post input";
        } catch (const X11Error& error) {
            EXPECT_EQ(error.code, code) << name;
            EXPECT_EQ(error.description(), why);
        }
        // SessionInjector turns the same error into canPost() being false instead of throwing.
        EXPECT_FALSE(SessionInjector("", "x11", name).canPost()) << name;
    }
}

// The injector of a headless host whose X server is restarted under it:
// nothing can be posted while the server is gone, and after reconnect()
// the phone's typing reaches the new one.
TEST(SessionInjector, followsItsServerAwayAndBack) {
    // The display name is fixed up front, so the restarted server can be found under the name the
    // session was given.
    VELMORA_START_XVFB(server, testing::XvfbServer::Options{.width = 1024,
                                                           .height = 768,
                                                           .display = testing::XvfbServer::unusedDisplay()});
    SessionInjector session("", "x11", server->display());
    // The same callable is asked before the kill, after it and after reconnect(), so it has to
    // follow the session's current connection.
    const auto canPost = session.canPostProbe();
    EXPECT_TRUE(canPost());

    server->kill();
    EXPECT_TRUE(testing::waitUntil([&] { return !canPost(); }));
    // Posting on a dead connection must simply return; an exception here would fail the test.
    session.post(key(K::a, true));
    std::string whyNot;
    ASSERT_TRUE(server->restart(&whyNot)) << whyNot;
    EXPECT_FALSE(canPost()) << "the old connection stays broken until it is made anew";

    session.reconnect();
    EXPECT_TRUE(canPost());
    // Opened only now, because a window from before would have gone with the old server.
    auto probe = XProbeWindow::open(server->display());
    ASSERT_TRUE(probe);
    session.post(InputEvent::Text{"back"});
    EXPECT_TRUE(probe->waitForTyped("back")) << probe->typed();
}

}  // namespace
}  // namespace vel
