#include "kit/protocol/messages/PairingResult.hpp"
#include "tests/e2e/HostProcess.hpp"
#include "tests/support/RequireService.hpp"
#include "tests/support/PrivateBuses.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestPhone.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XvfbServer.hpp"

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <csignal>
#include <cstdlib>
#include <set>
#include <thread>
#include <unistd.h>

using namespace vel;
using namespace vel::testing;
using namespace std::chrono_literals;

namespace {

constexpr std::uint8_t returnKey = 36;  // Xvfb's keymap
constexpr std::uint8_t escapeKey = 9;

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct Window {
    xcb_window_t id = 0;
    std::string name;
    bool mapped = false;
    bool overrideRedirect = false;
    int x = 0, y = 0, width = 0, height = 0;  // on the root
};

// The desktop as a person sees it, through a plain X client of the test's own.
struct Desktop {
    X11TestClient x{environmentValue("DISPLAY")};

    Window describe(xcb_window_t id) {
        auto* c = x.connection();
        Window w;
        w.id = id;
        auto attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
        if (attributes) {
            w.mapped = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            w.overrideRedirect = attributes->override_redirect;
            std::free(attributes);
        }
        auto geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
        if (geometry) {
            w.width = geometry->width;
            w.height = geometry->height;
            std::free(geometry);
        }
        auto place = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, x.root(), 0, 0), nullptr);
        if (place) {
            w.x = place->dst_x;
            w.y = place->dst_y;
            std::free(place);
        }
        auto name = xcb_get_property_reply(
            c, xcb_get_property(c, 0, id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        if (name) {
            w.name.assign(static_cast<const char*>(xcb_get_property_value(name)),
                          xcb_get_property_value_length(name));
            std::free(name);
        }
        return w;
    }

    std::vector<Window> children(xcb_window_t parent) {
        std::vector<Window> result;
        auto* c = x.connection();
        auto tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
        if (!tree) return result;
        auto* ids = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) result.push_back(describe(ids[i]));
        std::free(tree);
        return result;
    }

    std::optional<Window> find(xcb_window_t parent, const std::function<bool(const Window&)>& match, int depth) {
        for (const auto& w : children(parent)) {
            if (match(w)) return w;
            if (depth > 0)
                if (auto inner = find(w.id, match, depth - 1)) return inner;
        }
        return std::nullopt;
    }

    // Waits until `match` finds a window among the root's children (and,
    // with `deep`, further down, where a panel embeds its icons); none after
    // 15 s.
    std::optional<Window> waitFor(const std::function<bool(const Window&)>& match, bool deep = false) {
        for (int i = 0; i < 300; ++i) {
            if (auto found = find(x.root(), match, deep ? 4 : 0)) return found;
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }
    bool waitUntilGone(xcb_window_t id) {
        for (int i = 0; i < 300; ++i) {
            if (!describe(id).mapped) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    void click(int px, int py) {
        auto* c = x.connection();
        x.movePointer(px, py);
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        x.sync();
    }
    void press(std::uint8_t keycode) {
        auto* c = x.connection();
        xcb_test_fake_input(c, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        x.sync();
    }
};

bool isPopover(const Window& w) { return w.mapped && w.overrideRedirect && w.width == 340; }

struct TrayHost {
    TempFolder home;
    std::uint16_t port = freePort();
    std::unique_ptr<ChildProcess> process;

    std::map<std::string, std::string> environment() {
        std::filesystem::create_directories(home.path / "run");
        std::filesystem::permissions(home.path / "run", std::filesystem::perms::owner_all);
        return privateHostEnvironment(home.path, {{"DISPLAY", environmentValue("DISPLAY")},
                                                  {"LSAN_OPTIONS", "suppressions=" VELMORA_SOURCE_DIR "/tools/lsan.supp"},
                                                  {"XDG_RUNTIME_DIR", (home.path / "run").string()},
                                                  {"DBUS_SESSION_BUS_ADDRESS",
                                                   environmentValue("DBUS_SESSION_BUS_ADDRESS")}});
    }
    // Runs `program` to its end and gives what it printed, or none when it failed.
    static std::optional<std::string> run(const std::string& program, const std::vector<std::string>& arguments) {
        ChildProcess child(program, arguments);
        const auto lines = child.drain(20s);
        if (child.wait(5s) != 0) return std::nullopt;
        std::string text;
        for (const auto& line : lines) text += line + "\n";
        return text;
    }

    void start(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{"--port", std::to_string(port), "--test-pattern", "--launched-at-login",
                                           "--store", (home.path / "store").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        process = std::make_unique<ChildProcess>(VELMORA_HOST_BINARY, arguments, environment());
    }
};

// Each test gets an X server and a session bus of its own: ctest runs them
// side by side, and one test's popover, alert or tray watcher must never be
// taken for another's. Both are exported for the host and the test's tools.
#define REQUIRE_DESKTOP()                                      \
    VELMORA_START_XVFB(xvfb, XvfbServer::Options{});           \
    VELMORA_START_BUSES(buses);                                \
    ::setenv("DISPLAY", xvfb->display().c_str(), 1)

}  // namespace

TEST(TrayApplication, AClickOnTheTrayIconOpensThePopoverUnderItAndASecondClosesIt) {
    REQUIRE_DESKTOP();
    VEL_REQUIRE_SERVICE(::access("/usr/bin/trayer", X_OK) == 0, "trayer is not installed");
    Desktop desktop;
    ChildProcess trayer("/usr/bin/trayer", {"--edge", "top", "--widthtype", "request", "--expand", "true"},
                        {{"DISPLAY", environmentValue("DISPLAY")}});
    const auto panel = desktop.waitFor([](const Window& w) { return w.name == "panel" && w.mapped; });
    ASSERT_TRUE(panel) << "trayer shows no panel";

    TrayHost host;
    host.start();
    // The panel embeds the icon in a socket window of its own size.
    std::optional<Window> icon;
    for (int i = 0; i < 300 && !icon; ++i) {
        icon = desktop.find(panel->id, [](const Window& w) { return w.mapped && w.width > 8 && w.height > 8; }, 1);
        if (!icon) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(icon) << "the icon never reached the panel";

    desktop.click(icon->x + icon->width / 2, icon->y + icon->height / 2);
    const auto popover = desktop.waitFor(isPopover);
    ASSERT_TRUE(popover) << "no popover";
    EXPECT_GE(popover->y, icon->y + icon->height - 1) << "it hangs under the icon";
    EXPECT_LE(popover->x, icon->x + icon->width);
    EXPECT_GE(popover->x + popover->width, icon->x);

    desktop.click(icon->x + icon->width / 2, icon->y + icon->height / 2);
    EXPECT_TRUE(desktop.waitUntilGone(popover->id));

    // A second launch asks the first for its window and ends.
    ChildProcess second(VELMORA_HOST_BINARY, {"--port", std::to_string(freePort())}, host.environment());
    EXPECT_EQ(second.wait(20s), 0);
    EXPECT_TRUE(desktop.waitFor([](const Window& w) {
        return w.name == "Velmora Host" && w.mapped && !w.overrideRedirect && w.width >= 340;
    }));

    host.process->signal(SIGTERM);
    EXPECT_EQ(host.process->wait(20s), 0);
}

TEST(TrayApplication, APairingRequestRaisesAnAlertThatApprovesOrDeclines) {
    REQUIRE_DESKTOP();
    Desktop desktop;
    TrayHost host;
    host.start();
    ASSERT_TRUE(waitForListener(host.port));
    SerialQueue phones("phones");

    const auto pairThrough = [&](std::uint8_t key) -> std::optional<PairingResult> {
        std::set<xcb_window_t> before;
        for (const auto& w : desktop.children(desktop.x.root()))
            if (w.mapped) before.insert(w.id);
        auto phone = TestPhone::dial(phones, host.port, VelCrypto::newID(), "Tray Phone");
        phone->startPairing();
        const auto alert = desktop.waitFor([&](const Window& w) {
            return w.mapped && !w.overrideRedirect && w.name == "Velmora Host" && !before.count(w.id);
        });
        EXPECT_TRUE(alert) << "no alert";
        if (!alert) return std::nullopt;
        desktop.press(key);
        if (!phone->waitFor(MessageType::pairingResult)) return std::nullopt;
        return phone->lastJSON<PairingResult>(MessageType::pairingResult);
    };

    const auto approved = pairThrough(returnKey);
    ASSERT_TRUE(approved);
    EXPECT_TRUE(approved->accepted);
    const auto declined = pairThrough(escapeKey);
    ASSERT_TRUE(declined);
    EXPECT_FALSE(declined->accepted);

    host.process->signal(SIGTERM);
    EXPECT_EQ(host.process->wait(20s), 0);
}

// A desktop whose panel speaks StatusNotifierItem: a stand-in watcher on the
// private session bus (with the host-registered property in its
// introspection data, where Qt looks). The item registers, and the panel's
// Activate opens the popover at the pointer.
TEST(TrayApplication, AStatusNotifierItemRegistersAndActivateOpensThePopover) {
    REQUIRE_DESKTOP();
    VEL_REQUIRE_SERVICE(::access("/usr/bin/gdbus", X_OK) == 0, "gdbus is not installed");
    const std::string watcher = "org.kde.StatusNotifierWatcher";
    ChildProcess mock("/usr/bin/python3", {"-m", "dbusmock", watcher, "/StatusNotifierWatcher", watcher},
                      {{"DBUS_SESSION_BUS_ADDRESS", environmentValue("DBUS_SESSION_BUS_ADDRESS")}});
    const auto mockCall = [&](std::vector<std::string> arguments) {
        std::vector<std::string> all{"call", "--session", "-d", watcher, "-o", "/StatusNotifierWatcher", "-m"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return TrayHost::run("/usr/bin/gdbus", all);
    };
    std::optional<std::string> added;
    for (int i = 0; i < 100 && !added; ++i) {
        added = mockCall({"org.freedesktop.DBus.Mock.AddProperty", watcher, "IsStatusNotifierHostRegistered", "<true>"});
        if (!added) std::this_thread::sleep_for(100ms);
    }
    VEL_REQUIRE_SERVICE(added.has_value(), "python3-dbusmock could not stand in for the watcher");
    ASSERT_TRUE(mockCall({"org.freedesktop.DBus.Mock.AddProperty", watcher, "ProtocolVersion", "<0>"}));
    ASSERT_TRUE(mockCall({"org.freedesktop.DBus.Mock.AddMethod", watcher, "RegisterStatusNotifierItem", "s", "", ""}));

    Desktop desktop;
    TrayHost host;
    host.start();
    // The item's bus name, from the watcher's record of the call.
    std::string item;
    for (int i = 0; i < 200 && item.empty(); ++i) {
        const auto calls = mockCall({"org.freedesktop.DBus.Mock.GetCalls"});
        const auto at = calls ? calls->find("'RegisterStatusNotifierItem', [<'") : std::string::npos;
        if (at != std::string::npos) {
            const auto start = at + std::string("'RegisterStatusNotifierItem', [<'").size();
            item = calls->substr(start, calls->find('\'', start) - start);
        } else {
            std::this_thread::sleep_for(100ms);
        }
    }
    ASSERT_FALSE(item.empty()) << "the item never registered";

    desktop.x.movePointer(1200, 5);
    ASSERT_TRUE(TrayHost::run("/usr/bin/gdbus", {"call", "--session", "-d", item, "-o", "/StatusNotifierItem", "-m",
                                                 "org.kde.StatusNotifierItem.Activate", "1200", "5"}));
    const auto popover = desktop.waitFor(isPopover);
    ASSERT_TRUE(popover) << "Activate opened no popover";
    EXPECT_LE(popover->x, 1200);
    EXPECT_GE(popover->x + popover->width, 1200);
    EXPECT_GE(popover->y, 5);

    host.process->signal(SIGTERM);
    EXPECT_EQ(host.process->wait(20s), 0);
}
