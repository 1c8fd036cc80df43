/*
 * Runs the X11 desktop reader and the prompt-window detector against a private Xvfb, with openbox
 * as window manager where one is needed. OpenboxDesktop starts the server, then openbox, and
 * reports ready only after a probe window has been listed and has gone again. Tests then act as an
 * ordinary X client through makeWindow and poll with eventually, because the server, openbox and
 * the code under test answer at their own pace. Desktops objects are created, used and destroyed
 * on a serial queue, with promises carrying answers back to the test's thread.
 */
#include "kit/base/SerialQueue.hpp"
#include "platform/session/Desktops.hpp"
#include "platform/session/PromptWindows.hpp"
#include "platform/x11/AtomCache.hpp"
#include "platform/x11/WindowProperties.hpp"
#include "platform/x11/XcbConnection.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/PrivateBuses.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/XvfbDisplay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>
#include <unistd.h>

using namespace vel;
using namespace vel::testing;

namespace {

// Polls every 50 ms and asks once more after the deadline, so a condition met during the last
// sleep still counts. The predicate may run many times, on the caller's thread.
bool eventually(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// A top-level window of a given class and size, mapped when asked.
xcb_window_t makeWindow(XcbConnection& x, const std::string& wmClass, std::uint16_t side, bool map) {
    const auto window = xcb_generate_id(x.get());
    const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data;
    xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, window, x.root(), 10, 10, side, side, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    // WM_CLASS holds two strings, instance and class, each ended by a null byte. Both are wmClass
    // here, so "xterm" gives 12 bytes, and names.size() counts the nulls.
    const std::string names = wmClass + '\0' + wmClass + '\0';
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(names.size()), names.data());
    // Mapped only after the class is set, so whoever handles the map request finds WM_CLASS in
    // place.
    if (map) xcb_map_window(x.get(), window);
    // xcb buffers requests; unflushed, they could sit in this process while a test polls for their
    // effect.
    xcb_flush(x.get());
    return window;
}

// A private Xvfb with openbox keeping three desktops.
struct OpenboxDesktop {
    // Members are destroyed in reverse order: openbox before the display it is connected to, and
    // the folder with its configuration and HOME last.
    TempFolder folder;
    std::unique_ptr<XvfbDisplay> xvfb;
    std::unique_ptr<ChildProcess> openbox;
    std::string whyNot;

    bool start() {
        if (::access("/usr/bin/openbox", X_OK) != 0) {
            whyNot = "openbox is not installed";
            return false;
        }
        xvfb = XvfbDisplay::start("1024x768x24");
        if (!xvfb) {
            whyNot = "Xvfb did not start";
            return false;
        }
        const auto config = folder.path / "rc.xml";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // openbox reads it.
        std::ofstream(config) << "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                                 "<desktops><number>3</number></desktops></openbox_config>\n";
        openbox = std::make_unique<ChildProcess>(
            "/usr/bin/openbox", std::vector<std::string>{"--config-file", config.string()},
            std::map<std::string, std::string>{{"DISPLAY", xvfb->name()}, {"HOME", folder.path.string()}});
        auto x = XcbConnection::tryOpen(xvfb->name());
        // A bare X server has no such property on its root window; the value 3 shows that openbox
        // is running and has read this configuration.
        const bool ready = x && eventually([&] {
            const auto count = cardinalProperty(*x, x->root(), AtomCache(*x).get("_NET_NUMBER_OF_DESKTOPS"));
            return count && !count->empty() && count->front() == 3;
        });
        if (!ready) {
            whyNot = "openbox did not take the desktops";
            return false;
        }
        if (!managesWindows(*x)) {
            whyNot = "openbox did not manage a window";
            return false;
        }
        return true;
    }

    // Openbox names its desktops before it serves its event loop, and a map
    // request that comes in between can be lost. A probe window, mapped
    // until openbox lists it, shows the loop at work; it is gone again
    // before the test makes its own.
    static bool managesWindows(XcbConnection& x) {
        const auto listed = [&x](xcb_window_t window) {
            const auto list = cardinalProperty(x, x.root(), AtomCache(x).get("_NET_CLIENT_LIST"));
            return list && std::find(list->begin(), list->end(), window) != list->end();
        };
        const auto probe = makeWindow(x, "probe", 10, true);
        const bool managed = eventually([&] {
            if (listed(probe)) return true;
            // Mapping again covers a lost request; for a window that is already mapped it has no
            // effect.
            xcb_map_window(x.get(), probe);
            xcb_flush(x.get());
            return false;
        });
        xcb_destroy_window(x.get(), probe);
        xcb_flush(x.get());
        // The wait for the probe to leave the list matters to tests that count entries, such as
        // the one expecting exactly two windows.
        return managed && eventually([&] { return !listed(probe); });
    }
};

// A macro rather than a function because FAIL and GTEST_SKIP return from the function they stand
// in, which has to be the test itself. Under CI a missing desktop fails the test; elsewhere it
// skips it.
#define VELMORA_START_OPENBOX(name)                                                   \
    OpenboxDesktop name;                                                              \
    if (!name.start()) {                                                              \
        if (runsUnderCI()) FAIL() << "no desktop with openbox: " << name.whyNot;      \
        GTEST_SKIP() << "no desktop with openbox: " << name.whyNot;                   \
    }


}  // namespace

TEST(X11Desktops, readsSwitchesAndWatchesTheWindowManagersDesktops) {
    VELMORA_START_OPENBOX(desktop);
    auto queue = std::make_shared<SerialQueue>("test.engine");
    std::unique_ptr<Desktops> desktops;
    std::atomic<int> changes{0};
    queue->sync([&] {
        desktops = makeX11Desktops(queue, desktop.xvfb->name());
        desktops->watch([&] { ++changes; });
    });
    // Turns the callback into a blocking call. It must stay off the queue: there, get() would wait
    // for a task queued behind itself.
    const auto read = [&] {
        std::promise<std::optional<MacSpaces>> answer;
        queue->async([&] { desktops->read([&](std::optional<MacSpaces> spaces) { answer.set_value(spaces); }); });
        return answer.get_future().get();
    };
    const auto spaces = read();
    ASSERT_TRUE(spaces);
    EXPECT_EQ(*spaces, (MacSpaces{{{.id = 1, .desktop = 1}, {.id = 2, .desktop = 2}, {.id = 3, .desktop = 3}}, 1}));

    queue->async([&] { desktops->show(3); });
    EXPECT_TRUE(eventually([&] { return changes > 0; }));
    EXPECT_TRUE(eventually([&] { return read()->current == 3; }));
    // Destroyed on the queue it was used on, while changes, which its callback counts in, still
    // exists.
    queue->sync([&] { desktops.reset(); });
}

TEST(X11Desktops, noWindowManagerMeansNoDesktops) {
    auto xvfb = XvfbDisplay::start();
    if (!xvfb) {
        if (runsUnderCI()) FAIL() << "Xvfb did not start";
        GTEST_SKIP() << "Xvfb did not start";
    }
    auto queue = std::make_shared<SerialQueue>("test.engine");
    std::promise<std::optional<MacSpaces>> answer;
    std::unique_ptr<Desktops> desktops;
    queue->sync([&] {
        desktops = makeX11Desktops(queue, xvfb->name());
        desktops->read([&](std::optional<MacSpaces> spaces) { answer.set_value(spaces); });
    });
    EXPECT_FALSE(answer.get_future().get());
    queue->sync([&] { desktops.reset(); });
}

TEST(PromptWindows, aMappedAgentWindowOverFortyPointsIsAPrompt) {
    VELMORA_START_OPENBOX(desktop);
    auto prompts = PromptWindows::open(desktop.xvfb->name());
    auto client = XcbConnection::tryOpen(desktop.xvfb->name());
    ASSERT_TRUE(client);
    EXPECT_FALSE(prompts->promptOnScreen());

    makeWindow(*client, "polkit-gnome-authentication-agent-1", 30, true);
    makeWindow(*client, "polkit-gnome-authentication-agent-1", 100, false);
    makeWindow(*client, "xterm", 100, true);
    // Give openbox time to manage the small and the ordinary window; a busy
    // test machine can make it slow to.
    ASSERT_TRUE(eventually(
        [&] {
            // Only the two mapped windows are listed. Without this wait, the false below could
            // just mean that they had not been handled yet.
            const auto list =
                cardinalProperty(*client, client->root(), AtomCache(*client).get("_NET_CLIENT_LIST_STACKING"));
            return list && list->size() == 2;
        },
        std::chrono::seconds(30)));
    EXPECT_FALSE(prompts->promptOnScreen());

    makeWindow(*client, "polkit-gnome-authentication-agent-1", 100, true);
    EXPECT_TRUE(eventually([&] { return prompts->promptOnScreen(); }));
}

TEST(PromptWindows, whichWindowsAsk) {
    const auto prompt = [](std::string name, bool viewable, std::int64_t side) {
        return isPromptWindow({0, name, name, viewable, side, side, std::nullopt});
    };
    EXPECT_TRUE(prompt("polkit-gnome-authentication-agent-1", true, 100));
    EXPECT_TRUE(prompt("gcr-prompter", true, 41));
    EXPECT_TRUE(prompt("pinentry-gtk-2", true, 300));
    EXPECT_TRUE(prompt("ssh-askpass", true, 300));
    // The limit is exclusive: 41 passes above, 40 does not.
    EXPECT_FALSE(prompt("polkit-gnome-authentication-agent-1", true, 40));
    EXPECT_FALSE(prompt("polkit-gnome-authentication-agent-1", false, 100));
    EXPECT_FALSE(prompt("xterm", true, 500));

    PromptWindowInfo agent{7, "polkit-kde-authentication-agent-1", "", true, 300, 200, 0xffffffffu};
    EXPECT_TRUE(isPromptWindow(agent));
    agent.opacity = 0;
    EXPECT_FALSE(isPromptWindow(agent)) << "fully transparent";
    agent.opacity = 1;
    // The height stays 200, so one long side is not enough.
    agent.width = 40;
    EXPECT_FALSE(isPromptWindow(agent)) << "40 wide";
    // Class, size, opacity and mapped state all speak against this window; its id in the set
    // outweighs them.
    PromptWindowInfo other{9, "xterm", "XTerm", false, 10, 10, 0};
    EXPECT_TRUE(isPromptWindow(other, {9})) << "registered as a prompt";
}
