#pragma once

// A tray desktop for tests of the tray application: what the test's own X
// client sees on the display, and a host process in a private home on the
// test's own X server and session bus.

#include "tests/e2e/HostProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/PrivateBuses.hpp"
#include "tests/support/RequireService.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/X11TestClient.hpp"
#include "tests/support/XvfbServer.hpp"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vel::testing {

using namespace std::chrono_literals;

inline std::string environmentValue(const char* name) {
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

    // Waits (up to 15 s) until `window` has the keyboard, as a window just
    // opened gets it: a key pressed before then goes elsewhere.
    bool waitForFocus(xcb_window_t window) {
        auto* c = x.connection();
        for (int i = 0; i < 300; ++i) {
            auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
            const bool has = focus && focus->focus == window;
            std::free(focus);
            if (has) return true;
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

inline bool isPopover(const Window& w) { return w.mapped && w.overrideRedirect && w.width == 340; }

struct TrayHost {
    TempFolder home;
    std::uint16_t port = freePort();
    std::unique_ptr<ChildProcess> process;
    // Started as the desktop starts it at login, which opens no window
    // once the setup is done; false: as a person starts it.
    bool atLogin = true;

    // The settings file, as the host finds it in this home.
    std::filesystem::path settingsFile() const { return home.path / "config" / "velmora-host" / "defaults.json"; }

    std::map<std::string, std::string> environment() {
        return privateDesktopEnvironment(home.path, environmentValue("DISPLAY"),
                                         environmentValue("DBUS_SESSION_BUS_ADDRESS"));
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

    // `variables` add to the host's environment or replace its values.
    void start(std::vector<std::string> extra = {}, const std::map<std::string, std::string>& variables = {}) {
        std::vector<std::string> arguments{"--port", std::to_string(port), "--test-pattern", "--store",
                                           (home.path / "store").string()};
        if (atLogin) arguments.push_back("--launched-at-login");
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        auto all = environment();
        for (const auto& [name, value] : variables) all[name] = value;
        process = std::make_unique<ChildProcess>(VELMORA_HOST_BINARY, arguments, all);
    }
};

// trayer as the desktop's tray panel along the top edge, and its window;
// none when it shows no panel.
struct TrayPanel {
    ChildProcess trayer{"/usr/bin/trayer", {"--edge", "top", "--widthtype", "request", "--expand", "true"},
                        {{"DISPLAY", environmentValue("DISPLAY")}}};
    std::optional<Window> window;

    explicit TrayPanel(Desktop& desktop)
        : window(desktop.waitFor([](const Window& w) { return w.name == "panel" && w.mapped; })) {}

    // The icon's own window, viewable inside the socket the panel embeds it
    // in; none after 15 s. The socket shows before the icon is mapped into
    // it, and a click then lands on the socket, which nobody answers.
    std::optional<Window> waitForIcon(Desktop& desktop) {
        for (int i = 0; i < 300; ++i) {
            for (const auto& socket : desktop.children(window->id)) {
                if (!socket.mapped) continue;
                if (auto icon = desktop.find(socket.id, [](const Window& w) { return w.mapped && w.width > 8 && w.height > 8; }, 0))
                    return icon;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }
};

}  // namespace vel::testing

// Each test gets an X server and a session bus of its own: ctest runs them
// side by side, and one test's popover, alert or tray watcher must never be
// taken for another's. Both are exported for the host and the test's tools.
#define REQUIRE_DESKTOP()                                      \
    VELMORA_START_XVFB(xvfb, XvfbServer::Options{});           \
    VELMORA_START_BUSES(buses);                                \
    ::setenv("DISPLAY", xvfb->display().c_str(), 1)


// A private desktop as above with trayer's panel on it: `desktop` and `panel`.
#define REQUIRE_TRAY_PANEL(desktop, panel)                                                \
    REQUIRE_DESKTOP();                                                                   \
    VEL_REQUIRE_SERVICE(::access("/usr/bin/trayer", X_OK) == 0, "trayer is not installed"); \
    Desktop desktop;                                                                     \
    TrayPanel panel(desktop);                                                            \
    ASSERT_TRUE(panel.window) << "trayer shows no panel"
