/*
 * Checks which application counts as the front one, first as a pure lookup and then live on an
 * Xvfb with a window manager. The lookup prefers a desktop entry and falls back to the window's
 * class. WatchedFront owns the watcher on its serial queue and collects the reports under a mutex;
 * tests show, activate and destroy windows through an X11TestClient and wait for the expected last
 * report. One test also kills the server and calls reconnect once it is back.
 */
#include "kit/base/SerialQueue.hpp"
#include "platform/session/FrontApplication.hpp"
#include "tests/support/WaitUntil.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <mutex>
#include <thread>

using namespace vel;
using namespace vel::testing;

namespace {

// Stands in for the installed applications' desktop entries.
std::optional<DesktopApp> entries(const std::vector<std::string>& names) {
    // Names are tried in the given order and compared with case, so "gimp" finds nothing and
    // "Gimp" decides.
    for (const auto& name : names) {
        if (name == "org.gnome.TextEditor") return DesktopApp{"org.gnome.TextEditor.desktop", "Text Editor"};
        if (name == "Gimp") return DesktopApp{"gimp.desktop", "GNU Image Manipulation Program"};
    }
    return std::nullopt;
}

TEST(FrontAppOf, EntryElseClass) {
    EXPECT_EQ(frontAppOf("org.gnome.TextEditor", "gnome-text-editor", "Gnome-text-editor", entries),
              (FrontAppInfo{"org.gnome.TextEditor.desktop", "Text Editor"}))
        << "the application id first";
    EXPECT_EQ(frontAppOf(std::nullopt, "gimp", "Gimp", entries),
              (FrontAppInfo{"gimp.desktop", "GNU Image Manipulation Program"}));
    // With no entry, the class "XTerm", not the instance "xterm", serves as both id and name.
    EXPECT_EQ(frontAppOf(std::nullopt, "xterm", "XTerm", entries), (FrontAppInfo{"XTerm", "XTerm"}));
    EXPECT_EQ(frontAppOf(std::nullopt, std::nullopt, std::nullopt, entries), std::nullopt);
}

// A front application watched on an engine-like queue, and what it reported.
struct WatchedFront {
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("test.engine");
    std::mutex mutex;
    // Written by the watch callback and read by the test, so guarded by mutex.
    std::vector<std::optional<FrontAppInfo>> seen;
    std::unique_ptr<FrontApplication> front;

    explicit WatchedFront(const std::string& display) {
        queue->sync([&] {
            front = makeX11FrontApplication(queue, entries, display);
            front->watch([this](const std::optional<FrontAppInfo>& app) {
                std::lock_guard lock(mutex);
                seen.push_back(app);
            });
        });
    }
    ~WatchedFront() {
        // The callback holds this, so front goes on the queue while mutex and seen still exist.
        queue->sync([&] { front.reset(); });
    }
    bool lastIs(const std::optional<FrontAppInfo>& app) {
        std::lock_guard lock(mutex);
        // An empty history is not the same as a reported none: before the first report this is
        // false even for nullopt.
        return !seen.empty() && seen.back() == app;
    }
    // Whether `app` is reported last within 10 s, activating `window` now and then.
    bool sees(X11TestClient& client, xcb_window_t window, const std::optional<FrontAppInfo>& app) {
        // 200 rounds of 50 ms make the 10 s; activation comes at rounds 0, 10, 20 and so on, every
        // half second. With XCB_WINDOW_NONE it only waits.
        for (int i = 0; i < 200; ++i) {
            if (window != XCB_WINDOW_NONE && i % 10 == 0) client.activate(window);  // once the window manager has it
            if (lastIs(app)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::optional<FrontAppInfo> current() {
        std::optional<FrontAppInfo> app;
        queue->sync([&] { app = front->current(); });
        return app;
    }
};

TEST(X11FrontApplication, FollowsTheActiveWindowAndIsNoneOnceTheLastOneClosed) {
    VELMORA_START_XVFB(xvfb, XvfbServer::Options{.windowManager = true});
    WatchedFront watched(xvfb->display());
    X11TestClient client(xvfb->display());
    const auto gimp = client.showWindow(10, 10, 200, 200, 0x336699, false, "Gimp");
    EXPECT_TRUE(watched.sees(client, gimp, FrontAppInfo{"gimp.desktop", "GNU Image Manipulation Program"}));
    const auto term = client.showWindow(40, 40, 200, 200, 0x996633, false, "XTerm");
    EXPECT_TRUE(watched.sees(client, term, FrontAppInfo{"XTerm", "XTerm"}));
    EXPECT_EQ(watched.current(), (FrontAppInfo{"XTerm", "XTerm"}));

    // Once term is gone, gimp may become active for a moment, so only the last report counts.
    client.destroy(term);
    client.destroy(gimp);
    EXPECT_TRUE(watched.sees(client, XCB_WINDOW_NONE, std::nullopt));
    EXPECT_EQ(watched.current(), std::nullopt);
}

TEST(X11FrontApplication, IsNoneWhileTheServerIsGoneAndFollowsTheNextOne) {
    // The display is picked beforehand because watched gets its name once and has to find the
    // restarted server under it.
    VELMORA_START_XVFB(xvfb, XvfbServer::Options{.windowManager = true, .display = XvfbServer::unusedDisplay()});
    WatchedFront watched(xvfb->display());
    {
        X11TestClient client(xvfb->display());
        const auto term = client.showWindow(40, 40, 200, 200, 0x996633, false, "XTerm");
        ASSERT_TRUE(watched.sees(client, term, FrontAppInfo{"XTerm", "XTerm"}));
        xvfb->kill();
    }
    EXPECT_TRUE(waitUntil([&] { return watched.lastIs(std::nullopt); }));

    std::string whyNot;
    ASSERT_TRUE(xvfb->restart(&whyNot)) << whyNot;
    // Asked for after the restart, so that there is a server to connect to.
    watched.queue->sync([&] { watched.front->reconnect(); });
    X11TestClient client(xvfb->display());
    const auto gimp = client.showWindow(10, 10, 200, 200, 0x336699, false, "Gimp");
    EXPECT_TRUE(watched.sees(client, gimp, FrontAppInfo{"gimp.desktop", "GNU Image Manipulation Program"}));
}

TEST(X11FrontApplication, WithoutADisplayThereIsNone) {
    auto queue = std::make_shared<SerialQueue>("test.engine");
    queue->sync([&] {
        // The factory still returns a usable object for a display it cannot open. front lives and
        // dies inside this task, so it never leaves the queue.
        auto front = makeX11FrontApplication(queue, entries, std::string(":0.velmora-none"));
        front->watch([](const std::optional<FrontAppInfo>&) {});
        EXPECT_EQ(front->current(), std::nullopt);
    });
}

}  // namespace
