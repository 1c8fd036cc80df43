#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace vel::testing {

// An X server of the test's own (Xvfb on a display number it picks itself),
// with openbox as window manager when asked for, so tests that map windows
// or read pixels never meet each other's windows when ctest runs them side
// by side. Both are killed with the object.
class XvfbServer {
public:
    struct Options {
        int width = 1280;
        int height = 800;
        bool windowManager = false;  // openbox
        bool xtest = true;           // false: a server that cannot fake input, as on some desktops
        // ":N" to start on that display (one from unusedDisplay()); else the
        // server picks a free one.
        std::optional<std::string> display;
    };

    // A display number no server uses now, for a test that starts its
    // client before its server.
    static std::string unusedDisplay();

    // None when Xvfb (or openbox, when asked for) cannot be started;
    // `whyNot` then says why.
    static std::unique_ptr<XvfbServer> start(const Options& options, std::string* whyNot = nullptr);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }
    // Runs xrandr with `arguments` on this server; true when it succeeded.
    bool xrandr(const std::vector<std::string>& arguments) const;
    // Shows the screen at `width` × `height` (at most the size it started
    // with), as a user's resolution change would; true when it did.
    bool showMode(int width, int height);
    // Ends the server at once, as a crash would.
    void kill();
    // Kills the server and starts a new one on the same display, as a
    // restarted display manager would (with a window manager again when the
    // first had one); false, with `whyNot`, when it did not come up. A
    // server to be restarted starts on unusedDisplay(): the lowest free
    // numbers go to other tests' servers while it is down.
    bool restart(std::string* whyNot = nullptr);

private:
    XvfbServer() = default;
    bool startServer(std::string* whyNot);
    bool startWindowManager(std::string* whyNot);

    Options options_;
    std::vector<std::string> modesMade_;

    std::string display_;
    int serverPid_ = -1;
    int windowManagerPid_ = -1;
    // The connection whose probe windows asked openbox to manage them, open
    // until the server ends (see managesWindows).
    xcb_connection_t* probeConnection_ = nullptr;
};

inline bool runsOnCI() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

}  // namespace vel::testing

// Starts a private X server into `name`; skips the test when that cannot be
// done, except under CI=true, where a missing X server is a failure.
#define VELMORA_START_XVFB(name, ...)                                                      \
    std::string name##WhyNot;                                                              \
    auto name = ::vel::testing::XvfbServer::start(__VA_ARGS__, &name##WhyNot);             \
    if (!name) {                                                                           \
        if (::vel::testing::runsOnCI()) FAIL() << "no private X server: " << name##WhyNot; \
        GTEST_SKIP() << "no private X server: " << name##WhyNot;                           \
    }
