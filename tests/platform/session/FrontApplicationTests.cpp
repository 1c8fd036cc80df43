#include "kit/base/SerialQueue.hpp"
#include "platform/session/FrontApplication.hpp"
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
    EXPECT_EQ(frontAppOf(std::nullopt, "xterm", "XTerm", entries), (FrontAppInfo{"XTerm", "XTerm"}));
    EXPECT_EQ(frontAppOf(std::nullopt, std::nullopt, std::nullopt, entries), std::nullopt);
}

TEST(X11FrontApplication, FollowsTheActiveWindow) {
    VELMORA_START_XVFB(xvfb, XvfbServer::Options{.windowManager = true});
    auto queue = std::make_shared<SerialQueue>("test.engine");
    std::mutex mutex;
    std::vector<FrontAppInfo> seen;
    std::unique_ptr<FrontApplication> front;
    queue->sync([&] {
        front = makeX11FrontApplication(queue, entries, xvfb->display());
        front->watch([&](const FrontAppInfo& app) {
            std::lock_guard lock(mutex);
            seen.push_back(app);
        });
    });
    X11TestClient client(xvfb->display());
    const auto sawLast = [&](xcb_window_t window, const FrontAppInfo& app) {
        for (int i = 0; i < 200; ++i) {
            if (i % 10 == 0) client.activate(window);  // once the window manager has taken it in
            {
                std::lock_guard lock(mutex);
                if (!seen.empty() && seen.back() == app) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    const auto gimp = client.showWindow(10, 10, 200, 200, 0x336699, false, "Gimp");
    EXPECT_TRUE(sawLast(gimp, {"gimp.desktop", "GNU Image Manipulation Program"}));
    const auto term = client.showWindow(40, 40, 200, 200, 0x996633, false, "XTerm");
    EXPECT_TRUE(sawLast(term, {"XTerm", "XTerm"}));
    std::optional<FrontAppInfo> current;
    queue->sync([&] { current = front->current(); });
    EXPECT_EQ(current, (FrontAppInfo{"XTerm", "XTerm"}));
    queue->sync([&] { front.reset(); });
}

TEST(X11FrontApplication, WithoutADisplayThereIsNone) {
    auto queue = std::make_shared<SerialQueue>("test.engine");
    queue->sync([&] {
        auto front = makeX11FrontApplication(queue, entries, std::string(":0.velmora-none"));
        front->watch([](const FrontAppInfo&) {});
        EXPECT_EQ(front->current(), std::nullopt);
    });
}

}  // namespace
