#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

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
    };

    // None when Xvfb (or openbox, when asked for) cannot be started;
    // `whyNot` then says why.
    static std::unique_ptr<XvfbServer> start(const Options& options, std::string* whyNot = nullptr);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }
    // Ends the server at once, as a crash would.
    void kill();

private:
    XvfbServer() = default;
    bool startWindowManager(std::string* whyNot);

    std::string display_;
    int serverPid_ = -1;
    int windowManagerPid_ = -1;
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
