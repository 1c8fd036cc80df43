// The tray application's windows as a person meets them on a real X
// desktop, with the real binary and its real settings file: which window a
// launch opens, the popover's whole column, and a notice that never takes
// the keyboard from the window the user (or the phone) types into.

#include "kit/protocol/messages/PairingResult.hpp"
#include "tests/e2e/DesktopPhone.hpp"
#include "tests/e2e/TrayDesktop.hpp"
#include "platform/x11/XConnectionLock.hpp"
#include "tests/support/TestPhone.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <set>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// Xvfb's keymap.
constexpr std::uint8_t returnKey = 36;
constexpr std::uint8_t tabKey = 23;
constexpr std::uint8_t spaceKey = 65;
constexpr std::uint8_t upKey = 111;
constexpr std::uint8_t controlKey = 37;
constexpr std::uint8_t shiftKey = 50;
constexpr std::uint8_t commaKey = 59;

bool isSetupWindow(const Window& w) { return w.mapped && w.name == "Set Up Velmora Host"; }
bool isSettingsWindow(const Window& w) {
    return w.mapped && !w.overrideRedirect && w.name == "Velmora Host" && w.width >= 720;
}
bool isRoomNotice(const Window& w) { return w.mapped && !w.overrideRedirect && w.name == "Velmora Host" && w.width == 600; }

// `key` pressed `times` over, each with `held` down around it (0: none).
void press(Desktop& desktop, std::uint8_t key, int times = 1, std::uint8_t held = 0) {
    auto* c = desktop.x.connection();
    for (int i = 0; i < times; ++i) {
        if (held) xcb_test_fake_input(c, XCB_KEY_PRESS, held, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        desktop.press(key);
        if (held) xcb_test_fake_input(c, XCB_KEY_RELEASE, held, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        desktop.x.sync();
    }
}

// The settings file's value under `key`, as text ("false", "\"…\""); empty
// when it has none.
std::string storedValue(const std::filesystem::path& file, const std::string& key) {
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains(key)) return {};
    return json[key].dump();
}

// Waits (up to 15 s) until the settings file holds `expected` under `key`.
bool waitForStored(const std::filesystem::path& file, const std::string& key, const std::string& expected) {
    for (int i = 0; i < 300; ++i) {
        if (storedValue(file, key) == expected) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// A window of the test's own that holds the keyboard, as the user's editor
// would, and counts the keys it gets. Every wait has a deadline.
class TypingTarget {
public:
    explicit TypingTarget(const std::string& display) : c_(vel::connectToX(display.c_str(), nullptr)) {
        const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 100, 100, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
        xcb_map_window(c_, window_);
        xcb_flush(c_);
    }
    ~TypingTarget() { vel::disconnectFromX(c_); }

    xcb_window_t id() const { return window_; }
    // Once mapped, takes the keyboard; false when it was never mapped.
    bool takeKeyboard() {
        if (!waitUntil([&] { return mapped_; })) return false;
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
        xcb_flush(c_);
        return true;
    }
    bool waitForKeys(int count) {
        return waitUntil([&] { return keys_ >= count; });
    }

private:
    template <typename Done>
    bool waitUntil(Done done) {
        for (int i = 0; i < 300; ++i) {
            while (auto* event = xcb_poll_for_event(c_)) {
                const auto type = event->response_type & 0x7F;
                if (type == XCB_MAP_NOTIFY) mapped_ = true;
                if (type == XCB_KEY_PRESS) ++keys_;
                std::free(event);
            }
            if (done()) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
    bool mapped_ = false;
    int keys_ = 0;
};

// A phone asks to pair; the alert that comes up is answered with Return.
// Gives whether the phone was paired.
bool pairThroughTheAlert(Desktop& desktop, std::uint16_t port) {
    std::set<xcb_window_t> before;
    for (const auto& w : desktop.children(desktop.x.root()))
        if (w.mapped) before.insert(w.id);
    SerialQueue phones("phones");
    auto phone = TestPhone::dial(phones, port, VelCrypto::newID(), "Tray Phone");
    phone->startPairing();
    const auto alert = desktop.waitFor([&](const Window& w) {
        return w.mapped && !w.overrideRedirect && w.name == "Velmora Host" && !before.count(w.id);
    });
    if (!alert || !desktop.waitForFocus(alert->id)) return false;
    desktop.press(returnKey);
    if (!phone->waitFor(MessageType::pairingResult)) return false;
    const auto result = phone->lastJSON<PairingResult>(MessageType::pairingResult);
    return result && result->accepted;
}

// Whether the popover shows its whole column: its right edge (where a
// scroll bar would be) and its bottom edge (the column's own margin under
// Quit, cut off when the popover is too short) are plain background.
bool drawnWhole(Desktop& desktop, const Window& popover) {
    auto* c = desktop.x.connection();
    auto* image = xcb_get_image_reply(c,
                                      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, desktop.x.root(),
                                                    std::int16_t(popover.x), std::int16_t(popover.y),
                                                    std::uint16_t(popover.width), std::uint16_t(popover.height), ~0u),
                                      nullptr);
    if (!image) return false;
    const auto* data = xcb_get_image_data(image);
    const auto pixel = [&](int x, int y) {
        std::uint32_t value = 0;
        std::memcpy(&value, data + (std::size_t(y) * std::size_t(popover.width) + std::size_t(x)) * 4, 4);
        return value & 0xffffff;
    };
    const auto background = pixel(popover.width - 1, 0);
    bool plain = true;
    for (int y = 0; y < popover.height && plain; ++y)
        for (int x = popover.width - 10; x < popover.width && plain; ++x) plain = pixel(x, y) == background;
    for (int y = popover.height - 10; y < popover.height && plain; ++y)
        for (int x = 0; x < popover.width && plain; ++x) plain = pixel(x, y) == background;
    std::free(image);
    return plain;
}

// Whether the popover shows its whole column once drawn (within 5 s).
bool showsWholeColumn(Desktop& desktop, const Window& popover) {
    for (int i = 0; i < 100; ++i) {
        if (drawnWhole(desktop, desktop.describe(popover.id))) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

}  // namespace

// A fresh home has never been through the setup: the first launch opens
// it, at login or not. Once its answers are all given (Downloads included),
// a login launch opens no window and a launch by hand the settings window.
TEST(TrayWindows, TheSetupWindowOpensUntilItsAnswersAreGivenThenTheSettingsWindowUnlessAtLogin) {
    REQUIRE_DESKTOP();
    Desktop desktop;
    {
        TrayHost first;
        first.atLogin = false;
        first.start();
        EXPECT_TRUE(desktop.waitFor(isSetupWindow, true)) << "a first launch opens the setup window";
        first.process->signal(SIGTERM);
        EXPECT_EQ(first.process->wait(20s), 0);
    }

    TrayHost host;
    host.start();
    EXPECT_TRUE(desktop.waitFor(isSetupWindow, true)) << "a login launch too, while Downloads was never answered";
    host.process->signal(SIGTERM);
    ASSERT_EQ(host.process->wait(20s), 0);

    // The Downloads answer given, as the setup window's Allow… stores it.
    std::filesystem::create_directories(host.settingsFile().parent_path());
    std::ofstream(host.settingsFile()) << R"({"downloadsAccess":"allowed"})";
    host.start();
    ASSERT_TRUE(waitForListener(host.port));
    // Pairing alerts are the last thing the launch sets up: once one shows,
    // every window the launch opens is open.
    ASSERT_TRUE(pairThroughTheAlert(desktop, host.port));
    EXPECT_FALSE(desktop.find(desktop.x.root(), isSetupWindow, 4));
    EXPECT_FALSE(desktop.find(desktop.x.root(), isSettingsWindow, 4)) << "a login launch opens no window";
    host.process->signal(SIGTERM);
    ASSERT_EQ(host.process->wait(20s), 0);

    host.atLogin = false;
    host.start();
    EXPECT_TRUE(desktop.waitFor(isSettingsWindow, true)) << "a launch by hand opens the settings window";
    EXPECT_FALSE(desktop.find(desktop.x.root(), isSetupWindow, 4));
    host.process->signal(SIGTERM);
    EXPECT_EQ(host.process->wait(20s), 0);
}

// The popover opened after a phone paired while it was closed, and the
// preview of the menu with its Settings open, each show every row down to
// Quit on a screen with room, with no scroll bar.
TEST(TrayWindows, ThePopoverShowsItsWholeColumnAfterAPairingAndInThePreview) {
    // Tall enough for the preview's whole column.
    VELMORA_START_XVFB(xvfb, XvfbServer::Options{.width = 1280, .height = 1200});
    VELMORA_START_BUSES(buses);
    ::setenv("DISPLAY", xvfb->display().c_str(), 1);
    VEL_REQUIRE_SERVICE(::access("/usr/bin/trayer", X_OK) == 0, "trayer is not installed");
    Desktop desktop;
    TrayPanel panel(desktop);
    ASSERT_TRUE(panel.window) << "trayer shows no panel";
    TrayHost host;
    host.start();
    const auto icon = panel.waitForIcon(desktop);
    ASSERT_TRUE(icon) << "the icon never reached the panel";
    ASSERT_TRUE(waitForListener(host.port));
    ASSERT_TRUE(pairThroughTheAlert(desktop, host.port));

    desktop.click(icon->x + icon->width / 2, icon->y + icon->height / 2);
    const auto popover = desktop.waitFor(isPopover);
    ASSERT_TRUE(popover) << "no popover";
    EXPECT_TRUE(showsWholeColumn(desktop, *popover)) << "height " << popover->height;
    host.process->signal(SIGTERM);
    ASSERT_EQ(host.process->wait(20s), 0);
    ASSERT_TRUE(desktop.waitUntilGone(popover->id));

    ChildProcess preview(VELMORA_HOST_BINARY, {"--menu-preview", "--port", std::to_string(freePort())},
                         host.environment());
    const auto previewed = desktop.waitFor(isPopover);
    ASSERT_TRUE(previewed) << "the preview opened no popover";
    EXPECT_GT(previewed->height, 600) << "its Settings are open";
    EXPECT_TRUE(showsWholeColumn(desktop, *previewed)) << "height " << previewed->height;
    preview.signal(SIGTERM);
    EXPECT_EQ(preview.wait(20s), 0);
}

// A desktop without a tray gets the notice about the missing icon while a
// phone streams; the keys the phone sends still reach the window that had
// the keyboard, never the notice.
TEST(TrayWindows, WithoutATrayTheNoticeLeavesTheKeyboardWithTheWindowThatHadIt) {
    VELMORA_START_XVFB(xvfb, XvfbServer::Options{.windowManager = true});
    VELMORA_START_BUSES(buses);
    ::setenv("DISPLAY", xvfb->display().c_str(), 1);
    Desktop desktop;
    TypingTarget editor(xvfb->display());
    ASSERT_TRUE(editor.takeKeyboard()) << "the test's window was never mapped";

    TrayHost host;
    std::filesystem::create_directories(host.settingsFile().parent_path());
    std::ofstream(host.settingsFile()) << R"({"downloadsAccess":"allowed"})";  // no setup window
    host.start({"--auto-approve"});
    ASSERT_TRUE(waitForListener(host.port));
    DesktopPhone phone;
    ASSERT_TRUE(phone.pair(host.port));
    ASSERT_TRUE(phone.connect());
    const auto notice = desktop.waitFor(isRoomNotice, true);
    ASSERT_TRUE(notice) << "no notice about the missing tray";

    auto* c = desktop.x.connection();
    auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->focus, editor.id()) << "the notice took the keyboard";
    std::free(focus);
    const std::string typed = "typed on the phone";
    phone.client->send(InputEvent::Text{typed});
    EXPECT_TRUE(editor.waitForKeys(int(typed.size()))) << "the phone's keys went elsewhere";

    phone.end();
    host.process->signal(SIGTERM);
    EXPECT_EQ(host.process->wait(20s), 0);
}

// Every change a person makes in the settings window lands in the one
// settings file beside every other one, and a restart brings all of them
// back: the menu-bar switch, keep awake, sound and the window's place.
TEST(TrayWindows, WhatTheUserSetSurvivesEveryOtherChangeAndARestart) {
    VELMORA_START_XVFB(xvfb, XvfbServer::Options{.windowManager = true});
    VELMORA_START_BUSES(buses);
    ::setenv("DISPLAY", xvfb->display().c_str(), 1);
    Desktop desktop;
    TrayHost host;
    host.atLogin = false;
    const auto file = host.settingsFile();
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << R"({"downloadsAccess":"allowed"})";
    host.start();
    auto window = desktop.waitFor(isSettingsWindow, true);
    ASSERT_TRUE(window) << "no settings window";

    // By keyboard, as a person without a mouse would: General, then its
    // switches in the order they stand.
    ASSERT_TRUE(desktop.waitForFocus(window->id));
    press(desktop, commaKey, 1, controlKey);
    press(desktop, tabKey, 4);
    press(desktop, spaceKey);
    ASSERT_TRUE(waitForStored(file, "showInMenuBar", "false")) << "Show in menu bar";
    press(desktop, tabKey, 2, shiftKey);
    press(desktop, spaceKey);
    ASSERT_TRUE(waitForStored(file, "keepAwakeOn", "false")) << "Keep computer awake";
    // Screen & Privacy sits above General in the sidebar.
    press(desktop, tabKey, 2, shiftKey);
    press(desktop, upKey);
    press(desktop, tabKey, 4);
    press(desktop, spaceKey);
    ASSERT_TRUE(waitForStored(file, "shareAudio", "false")) << "Share sound";

    // The window moved, as the window manager moves it for a drag.
    const auto before = storedValue(file, "VelmoraHostMain");
    const std::uint32_t place[] = {320, 240};
    xcb_configure_window(desktop.x.connection(), window->id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    desktop.x.sync();
    bool moved = false;
    for (int i = 0; i < 300 && !moved; ++i) {
        moved = !storedValue(file, "VelmoraHostMain").empty() && storedValue(file, "VelmoraHostMain") != before;
        if (!moved) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(moved) << "the new place was not stored";
    const auto movedTo = desktop.describe(window->id);
    for (const auto& [key, value] :
         {std::pair{"showInMenuBar", "false"}, {"keepAwakeOn", "false"}, {"shareAudio", "false"},
          {"downloadsAccess", R"("allowed")"}})
        EXPECT_EQ(storedValue(file, key), value) << key << " was lost by a later change";

    host.process->signal(SIGTERM);
    ASSERT_EQ(host.process->wait(20s), 0);
    host.start();
    window = desktop.waitFor(isSettingsWindow, true);
    ASSERT_TRUE(window) << "no settings window after the restart";
    EXPECT_EQ(window->x, movedTo.x);
    EXPECT_EQ(window->y, movedTo.y);
    EXPECT_EQ(window->width, movedTo.width);
    EXPECT_EQ(window->height, movedTo.height);
    // One more change after the restart leaves the others as they were.
    ASSERT_TRUE(desktop.waitForFocus(window->id));
    press(desktop, commaKey, 1, controlKey);
    press(desktop, tabKey, 2);
    press(desktop, spaceKey);
    ASSERT_TRUE(waitForStored(file, "keepAwakeOn", "true"));
    EXPECT_EQ(storedValue(file, "showInMenuBar"), "false");
    EXPECT_EQ(storedValue(file, "shareAudio"), "false");
    EXPECT_FALSE(storedValue(file, "VelmoraHostMain").empty());
    host.process->signal(SIGTERM);
    EXPECT_EQ(host.process->wait(20s), 0);
}
