/*
 * Puts the real cover windows on an X11 desktop and checks them from a second client, which sees
 * what the server holds: stacking order, map state and pixels. The tests take the cover through
 * clicks, later windows, a desktop switch, a failed lock and a password prompt. As the server and
 * the cover react with a delay, expected changes are polled for, while things that must not happen
 * are given a fixed wait first. The countdown text and the snapshot pictures are checked on their
 * own.
 */
#include "host/diagnostics/snapshots/CoverSnapshots.hpp"
#include "host/cover/windows/CoverText.hpp"
#include "host/cover/windows/CoverWindows.hpp"
#include "platform/capture/PointerHiding.hpp"
#include "tests/host/cover/windows/QtDesktop.hpp"
#include "tests/support/LocalPerson.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XProbeWindow.hpp"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace vel {
namespace {

using namespace std::chrono_literals;
using testing::pumpUntil;

// The server lists children from bottom to top, so the last one is on top. Gives XCB_NONE without
// a reply or children. xcb replies belong to the caller, hence the free here and in the helpers
// below.
xcb_window_t topmost(testing::X11TestClient& client) {
    auto* tree = xcb_query_tree_reply(client.connection(), xcb_query_tree(client.connection(), client.root()), nullptr);
    xcb_window_t top = XCB_NONE;
    if (tree && xcb_query_tree_children_length(tree) > 0) {
        top = xcb_query_tree_children(tree)[xcb_query_tree_children_length(tree) - 1];
    }
    std::free(tree);
    return top;
}

// Whether `upper` is stacked above `lower`, both children of the root.
bool above(testing::X11TestClient& client, xcb_window_t upper, xcb_window_t lower) {
    auto* tree = xcb_query_tree_reply(client.connection(), xcb_query_tree(client.connection(), client.root()), nullptr);
    int upperAt = -1;
    int lowerAt = -1;
    for (int i = 0; tree && i < xcb_query_tree_children_length(tree); ++i) {
        if (xcb_query_tree_children(tree)[i] == upper) upperAt = i;
        if (xcb_query_tree_children(tree)[i] == lower) lowerAt = i;
    }
    std::free(tree);
    // A window that isn't found stays at -1. Without the second test, an upper window at 3 and a
    // missing lower one would pass as 3 > -1.
    return upperAt > lowerAt && lowerAt >= 0;
}

// Reads one pixel of the root with the windows over it, so it shows what is on screen at that
// point. The mask drops the unused top byte. A failed read gives 0xadbeef, which can't be mistaken
// for the cover's black, 0. Copying 4 bytes relies on a screen format of 32 bits per pixel.
std::uint32_t rootPixel(testing::X11TestClient& client, int x, int y) {
    auto* image = xcb_get_image_reply(
        client.connection(),
        xcb_get_image(client.connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, client.root(), std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
        nullptr);
    std::uint32_t pixel = 0xdeadbeef;
    if (image) std::memcpy(&pixel, xcb_get_image_data(image), 4);
    std::free(image);
    return pixel & 0xffffff;
}

// Viewable means mapped along with its ancestors; another window may still hide it. A window that
// is gone gives false and leaves overrideRedirect untouched.
bool viewable(testing::X11TestClient& client, xcb_window_t window, bool* overrideRedirect = nullptr) {
    auto* attributes = xcb_get_window_attributes_reply(client.connection(),
                                                       xcb_get_window_attributes(client.connection(), window), nullptr);
    const bool result = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    if (attributes && overrideRedirect) *overrideRedirect = attributes->override_redirect;
    std::free(attributes);
    return result;
}

// The 0 asks the server to create the atom if nobody has used the name yet.
xcb_atom_t atom(testing::X11TestClient& client, const char* name) {
    auto* reply = xcb_intern_atom_reply(client.connection(),
                                        xcb_intern_atom(client.connection(), 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const auto result = reply ? reply->atom : xcb_atom_t(XCB_NONE);
    std::free(reply);
    return result;
}

TEST(CoverWindows, CoversTheScreenYetLetsClicksThroughAndStaysOnTop) {
    VELMORA_QT_DESKTOP(desktop);
    testing::X11TestClient client(desktop->display());
    std::string whyNot;
    auto probe = testing::XProbeWindow::open(desktop->display(), &whyNot);
    ASSERT_TRUE(probe) << whyNot;

    CoverWindows cover(desktop->display());
    const auto ids = cover.cover();
    ASSERT_EQ(ids.size(), 1u);
    const auto window = *ids.begin();
    bool overrideRedirect = false;
    ASSERT_TRUE(pumpUntil([&] { return viewable(client, window, &overrideRedirect); }));
    // Override-redirect keeps the window manager from managing the window, which the desktop
    // switch further down relies on.
    EXPECT_TRUE(overrideRedirect);
    EXPECT_TRUE(pumpUntil([&] { return topmost(client) == window; }));
    EXPECT_TRUE(pumpUntil([&] { return rootPixel(client, 640, 400) == 0; })) << std::hex << rootPixel(client, 640, 400);

    // A person's click at the centre reaches the window beneath.
    testing::LocalPerson person(desktop->display());
    person.click(640, 400);
    EXPECT_TRUE(probe->waitFor([](const auto& events) {
        for (const auto& e : events) {
            if (e.kind == testing::ProbeEvent::Kind::buttonPress) return true;
        }
        return false;
    }, 5s));

    // A window that comes later is overtaken.
    client.showWindow(100, 100, 300, 200, 0x00ff00);
    EXPECT_TRUE(pumpUntil([&] { return topmost(client) == window; }, 1s));

    // Still up on another desktop: the window manager leaves it alone.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = client.root();
    message.type = atom(client, "_NET_CURRENT_DESKTOP");
    message.data.data32[0] = 1;
    // The request goes to the root with the substructure masks, because that is where a window
    // manager listens. Desktops count from 0, so 1 is the second.
    xcb_send_event(client.connection(), 0, client.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    client.sync();
    pumpUntil([] { return false; }, 300ms);
    EXPECT_TRUE(viewable(client, window));
    EXPECT_EQ(rootPixel(client, 640, 400), 0u);

    // After a lock request the screen locker's window must win.
    cover.lockRequested();
    const auto locker = client.showWindow(0, 0, 1280, 800, 0x0000ff, true);
    // The condition is never true, so the full 300 ms pass and a cover that wrongly climbs has
    // time to do so before the check.
    pumpUntil([] { return false; }, 300ms);
    EXPECT_TRUE(above(client, locker, window)) << std::hex << locker << " " << window << " top " << topmost(client);

    // The lock failed: the cover climbs over what came up meanwhile at
    // once, and over what comes later.
    cover.lockFailed();
    EXPECT_TRUE(pumpUntil([&] { return above(client, window, locker); }));
    client.showWindow(200, 200, 300, 200, 0xff0000);
    EXPECT_TRUE(pumpUntil([&] { return topmost(client) == window; }));

    cover.uncover();
    EXPECT_TRUE(pumpUntil([&] { return !viewable(client, window); }));
}

TEST(CoverWindows, StepsAsideWhileAPromptIsUp) {
    VELMORA_QT_DESKTOP(desktop);
    testing::X11TestClient client(desktop->display());
    CoverWindows cover(desktop->display());
    std::vector<bool> prompts;
    cover.setOnPrompt([&](bool shown) { prompts.push_back(shown); });
    const auto window = *cover.cover().begin();
    cover.setPointerHidden(true);
    ASSERT_TRUE(pumpUntil([&] { return viewable(client, window); }));
    EXPECT_TRUE(hostHidesPointer());

    const auto opacity = atom(client, "_NET_WM_WINDOW_OPACITY");
    // The windows share one class and differ in width and opacity, so the class alone must not
    // make the cover step aside: too narrow or fully transparent doesn't count. A missing opacity
    // leaves the property unset.
    struct Case {
        const char* name;
        int width;
        std::optional<std::uint32_t> opacity;
        bool asks;
    };
    for (const auto& c : {Case{"narrow", 40, std::nullopt, false}, Case{"transparent", 300, 0u, false},
                          Case{"agent", 300, 0xffffffffu, true}}) {
        SCOPED_TRACE(c.name);
        const auto agent = client.showWindow(200, 200, c.width, 200, 0xffffff, true);
        // WM_CLASS holds two strings, instance and class, each ended by a zero byte. sizeof counts
        // both of them and both zeros, where strlen would stop after the first.
        const char wmClass[] = "polkit-gnome-authentication-agent-1\0Polkit-gnome-authentication-agent-1";
        xcb_change_property(client.connection(), XCB_PROP_MODE_REPLACE, agent, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof wmClass, wmClass);
        if (c.opacity) {
            xcb_change_property(client.connection(), XCB_PROP_MODE_REPLACE, agent, opacity, XCB_ATOM_CARDINAL, 32, 1,
                                &*c.opacity);
        }
        client.sync();
        if (c.asks) {
            EXPECT_TRUE(pumpUntil([&] { return cover.steppedAside(); }, 600ms));
            EXPECT_EQ(prompts, std::vector<bool>{true});
            EXPECT_TRUE(pumpUntil([&] { return !viewable(client, window); }));
            EXPECT_FALSE(hostHidesPointer()) << "the pointer shows while a prompt is answered";
        } else {
            // Longer than the 600 ms a real prompt is given to be noticed, so a false match would
            // have shown by now.
            pumpUntil([] { return false; }, 700ms);
            EXPECT_FALSE(cover.steppedAside());
        }
        // Removed in each round so that the next case stands alone; after the last one, the cover
        // has to come back by itself.
        client.destroy(agent);
    }
    EXPECT_TRUE(pumpUntil([&] { return !cover.steppedAside() && viewable(client, window); }, 2s));
    EXPECT_EQ(prompts, (std::vector<bool>{true, false}));
    // Hidden again without a new setPointerHidden call: the wish outlasts the prompt.
    EXPECT_TRUE(hostHidesPointer());
    cover.setPointerHidden(false);
    EXPECT_FALSE(hostHidesPointer());
}

TEST(CoverText, CountsDownInWholeSecondsNeverZero) {
    const auto now = WallClock::now();
    EXPECT_EQ(coverText({false, std::nullopt}, now).title, "In use from iPhone");
    EXPECT_EQ(coverText({false, std::nullopt}, now).detail, "");
    EXPECT_EQ(coverText({true, std::nullopt}, now).title, "iPhone disconnected");
    EXPECT_EQ(coverText({true, std::nullopt}, now).detail, "Locking this computer…");
    // Rounds up, so the text never promises 0 s: 0.2 gives 1 and 41.5 gives 42, while an even 42
    // stays 42. A deadline already 5 s past is held at 1. Passing now in keeps the results free of
    // the time the test itself takes.
    EXPECT_EQ(coverText({true, now + 200ms}, now).detail,
              "This computer locks in 1 s. Touch its keyboard or trackpad to lock it now.");
    EXPECT_EQ(secondsToLock(now + 41500ms, now), 42);
    EXPECT_EQ(secondsToLock(now + 42s, now), 42);
    EXPECT_EQ(secondsToLock(now - 5s, now), 1);
}

TEST(CoverSnapshots, WritesThreePictures) {
    VELMORA_QT_DESKTOP(desktop);
    testing::TempFolder folder;
    renderCoverSnapshots(folder.path);
    for (const char* name : {"cover-in-use.png", "cover-phone-left.png", "cover-locking.png"}) {
        // A missing or unreadable file loads as a null image, so this also proves that the picture
        // was written.
        QImage image(QString::fromStdString((folder.path / name).string()));
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.size(), QSize(900, 560)) << name;
        EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::black)) << name;
    }
}

}  // namespace
}  // namespace vel
