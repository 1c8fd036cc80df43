// The tray application's X server killed under it while it launches, while a
// pairing alert opens and while its settings window opens: each time Qt is
// at work on the display when it goes. The host ends with status 1, never
// by a crash.

#include "kit/base/SerialQueue.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "tests/e2e/TrayDesktop.hpp"
#include "tests/support/TestPhone.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

// New and mapped windows on the display, as the server tells a client of
// the test's own; counted from the watch's start.
class WindowEvents {
public:
    explicit WindowEvents(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
        const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_void_cookie_t cookie =
            xcb_change_window_attributes_checked(connection_, screen->root, XCB_CW_EVENT_MASK, &mask);
        std::free(xcb_request_check(connection_, cookie));
    }
    ~WindowEvents() { xcb_disconnect(connection_); }
    WindowEvents(const WindowEvents&) = delete;
    WindowEvents& operator=(const WindowEvents&) = delete;

    // Waits until `count` events of `type` (XCB_CREATE_NOTIFY,
    // XCB_MAP_NOTIFY) have come in all; false after 60 s.
    bool waitFor(std::uint8_t type, int count) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (seen(type) < count) {
            if (auto* event = xcb_poll_for_event(connection_)) {
                ++counts_[event->response_type & 0x7f];
                std::free(event);
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0ms || xcb_connection_has_error(connection_)) return false;
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(left.count()));
        }
        return true;
    }
    int seen(std::uint8_t type) const { return counts_[type]; }

private:
    xcb_connection_t* connection_;
    int counts_[128] = {};
};

struct Launch {
    TrayHost& host;
    WindowEvents& windows;
};

// A moment of the host's life at which its X server goes.
struct Moment {
    const char* name;
    // Waits until the host is there; false when it never gets there.
    std::function<bool(Launch&)> reach;
};

void PrintTo(const Moment& moment, std::ostream* out) { *out << moment.name; }

// A display that goes in the middle of one of Xlib's calls ends the host
// with _exit there, on purpose: nothing may run once that call returns, so
// the threads whose X connections ended with the display are never joined.
// ThreadSanitizer would report them as leaked threads; a suppression cannot
// name that way out (it matches where a thread was made), so this host's
// own options turn the leak report off.
std::map<std::string, std::string> endingWithoutJoins() {
    const char* options = std::getenv("TSAN_OPTIONS");
    return {{"TSAN_OPTIONS", std::string(options ? options : "") + " report_thread_leaks=0"}};
}

class TrayDisplayLoss : public ::testing::TestWithParam<Moment> {};

TEST_P(TrayDisplayLoss, EndsWithStatusOneAndNeverCrashes) {
    // A display number of its own: were another test's server to take the
    // number once this one is killed, the host would find a display where
    // its own had gone, and take Qt's failure for something else.
    XvfbServer::Options options;
    options.display = XvfbServer::unusedDisplay();
    VELMORA_START_XVFB(xvfb, options);
    VELMORA_START_BUSES(buses);
    ::setenv("DISPLAY", xvfb->display().c_str(), 1);
    WindowEvents windows(xvfb->display());
    TrayHost host;
    // As a person starts it: its launch shows a window.
    host.atLogin = false;
    host.start({}, endingWithoutJoins());
    Launch launch{host, windows};
    ASSERT_TRUE(GetParam().reach(launch)) << "the host never got there";

    xvfb->kill();
    const auto status = host.process->wait(60s);
    EXPECT_FALSE(host.process->terminatedBySignal) << "the host died of signal "
                                                   << host.process->terminatedBySignal.value_or(0);
    EXPECT_EQ(status, 1);
}

// A pairing request's alert, once the launch has shown its window.
bool alertOpening(Launch& launch) {
    if (!launch.windows.waitFor(XCB_MAP_NOTIFY, 1) || !waitForListener(launch.host.port)) return false;
    SerialQueue phones("phones");
    auto phone = TestPhone::dial(phones, launch.host.port, VelCrypto::newID(), "Tray Phone");
    if (!phone) return false;
    const int before = launch.windows.seen(XCB_MAP_NOTIFY);
    phone->startPairing();
    return launch.windows.waitFor(XCB_MAP_NOTIFY, before + 1);
}

// The settings window a second launch asks the first for.
bool settingsOpening(Launch& launch) {
    if (!launch.windows.waitFor(XCB_MAP_NOTIFY, 1) || !waitForListener(launch.host.port)) return false;
    const int before = launch.windows.seen(XCB_MAP_NOTIFY);
    ChildProcess second(VELMORA_HOST_BINARY, {"--port", std::to_string(freePort())}, launch.host.environment());
    if (second.wait(30s) != 0) return false;
    return launch.windows.waitFor(XCB_MAP_NOTIFY, before + 1);
}

std::string momentName(std::size_t index) {
    static const char* names[] = {"FirstWindowMade", "FourthWindowMade", "FirstWindowShown", "PairingAlert",
                                  "SettingsWindow"};
    return names[index];
}

INSTANTIATE_TEST_SUITE_P(
    Moments, TrayDisplayLoss,
    ::testing::Values(
        Moment{"its first window is made",
               [](Launch& launch) { return launch.windows.waitFor(XCB_CREATE_NOTIFY, 1); }},
        Moment{"its fourth window is made",
               [](Launch& launch) { return launch.windows.waitFor(XCB_CREATE_NOTIFY, 4); }},
        Moment{"its first window shows", [](Launch& launch) { return launch.windows.waitFor(XCB_MAP_NOTIFY, 1); }},
        Moment{"a pairing alert opens", alertOpening}, Moment{"the settings window opens", settingsOpening}),
    [](const auto& info) { return momentName(info.index); });

}  // namespace
