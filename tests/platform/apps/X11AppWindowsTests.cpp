/*
 * Tests openApplication with the real X11 window list, on an Xvfb server of its own. A test client
 * shows windows with chosen classes, and the result is read back from the root window properties
 * that the window manager maintains. The window manager works on its own time, so the test waits
 * for each change before it goes on.
 */
#include "platform/apps/ApplicationOpener.hpp"
#include "tests/platform/apps/AppFolders.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace vel {
namespace {

using testing::AppFolders;

void setWMClass(testing::X11TestClient& client, xcb_window_t window, const std::string& instance,
                const std::string& windowClass) {
    // WM_CLASS holds two strings, each ended by a zero byte, and the length covers both: "editor"
    // and "Editor" give 14 bytes.
    const auto value = instance + '\0' + windowClass + '\0';
    xcb_change_property(client.connection(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(value.size()), value.data());
    client.sync();
}

// The windows in one of the window manager's root properties.
std::vector<xcb_window_t> rootWindows(testing::X11TestClient& client, const std::string& name) {
    auto* c = client.connection();
    // The 0 asks the server to create the atom if it does not exist yet, so a property that was
    // never set reads as an empty list rather than as an error.
    auto atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.c_str()), nullptr);
    if (!atom) return {};
    // The length is counted in units of four bytes, so up to 1024 windows are read.
    auto reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, client.root(), atom->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr);
    // xcb allocates its replies with malloc and leaves it to the caller to free them.
    std::free(atom);
    std::vector<xcb_window_t> windows;
    if (reply) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        // The length comes in bytes and a window ID takes four, so 12 bytes are three windows.
        windows.assign(ids, ids + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return windows;
}

// Tries the condition at once and then every 10ms or so, for about five seconds.
bool eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(X11AppWindows, AnOpenWindowOfTheAppIsActivatedInsteadOfAStart) {
    VELMORA_START_XVFB(server, {1280, 800, true});
    testing::X11TestClient client(server->display());
    AppFolders f;
    // The script creates this file, so its existence shows that a program was started.
    const auto out = f.folder.path / "started";
    AppFolders::write(f.folder.path / "bin/editor", "#!/bin/sh\ntouch '" + out.string() + "'\n", true);
    f.entry(f.system(), "org.example.Editor.desktop", "Editor", "", (f.folder.path / "bin/editor").string());
    // Both entries run the same program, editor. A match by program name would find the wrong
    // window, so StartupWMClass has to decide for the viewer.
    f.entry(f.system(), "viewer.desktop", "Viewer", "StartupWMClass=ViewerMain\n", (f.folder.path / "bin/editor").string());

    const auto editor = client.showWindow(0, 0, 300, 200, 0xff0000);
    // This entry has no StartupWMClass and its ID is not the window's class, so the window can
    // only be found through the program's name.
    setWMClass(client, editor, "editor", "Editor");
    const auto viewer = client.showWindow(300, 0, 300, 200, 0x00ff00);
    setWMClass(client, viewer, "viewer", "ViewerMain");
    // Belongs to neither application and must not be activated for either.
    const auto other = client.showWindow(600, 0, 300, 200, 0x0000ff);
    setWMClass(client, other, "other", "Other");
    // The window manager lists its clients a moment after it maps them.
    ASSERT_TRUE(eventually([&] { return rootWindows(client, "_NET_CLIENT_LIST").size() == 3; }));

    const auto windows = makeX11AppWindows(server->display());
    // Activation is a request to the window manager, so the active window changes some time after
    // openApplication has returned.
    const auto becomesActive = [&](xcb_window_t window) {
        return eventually([&] { return rootWindows(client, "_NET_ACTIVE_WINDOW") == std::vector<xcb_window_t>{window}; });
    };
    // By StartupWMClass, and by the program's name.
    EXPECT_EQ(openApplication("viewer", f.environment, *windows), AppOpening::activated);
    EXPECT_TRUE(becomesActive(viewer));
    EXPECT_EQ(openApplication("org.example.Editor", f.environment, *windows), AppOpening::activated);
    EXPECT_TRUE(becomesActive(editor));
    EXPECT_FALSE(std::filesystem::exists(out));

    // Its window gone, the app starts again.
    client.destroy(editor);
    // Until the window manager drops the destroyed window from its list, the application could
    // still seem to be open.
    ASSERT_TRUE(eventually([&] { return rootWindows(client, "_NET_CLIENT_LIST").size() == 2; }));
    EXPECT_EQ(openApplication("org.example.Editor", f.environment, *windows), AppOpening::started);
    // The script runs on its own after the start, so its file may take a moment to appear.
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(out); }));
}

}  // namespace
}  // namespace vel
