#pragma once

#include "tests/support/ChildProcess.hpp"
#include "tests/support/RequireService.hpp"
#include "tests/support/TempFolder.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel::testing {

// A private Xorg with the dummy driver: RandR outputs DUMMY0–15 that take
// any mode, so several displays side by side and real mode switches can be
// tested without hardware. Display number by -displayfd; its configuration,
// log and empty configuration folder in a private folder. Each display is
// one output at the given size (a mode of that size must be in the
// driver's list), left to right from DUMMY0.
class XorgDummyServer {
public:
    struct Size {
        int width;
        int height;
    };

    // None when Xorg or its dummy driver cannot be started; `whyNot` says why.
    static std::unique_ptr<XorgDummyServer> start(const std::vector<Size>& displays, std::string* whyNot = nullptr);
    // The same on `display` (":N").
    static std::unique_ptr<XorgDummyServer> start(const std::vector<Size>& displays, const std::string& display,
                                                  std::string* whyNot = nullptr);
    ~XorgDummyServer();
    XorgDummyServer(const XorgDummyServer&) = delete;
    XorgDummyServer& operator=(const XorgDummyServer&) = delete;

    const std::string& display() const { return display_; }
    // Runs xrandr with `arguments` on this server; true when it succeeded.
    bool xrandr(const std::vector<std::string>& arguments) const;
    // Ends the server and starts a new one at the same display number with
    // the same displays lit, as a logout and login does; `whyNot` says what
    // failed. A server to be restarted starts on XvfbServer::unusedDisplay():
    // the lowest free numbers go to other tests' servers while it is down.
    bool restart(std::string* whyNot = nullptr);

private:
    XorgDummyServer() = default;
    // Starts Xorg at `number` (none: a free one) and waits until it listens.
    bool launch(const std::optional<std::string>& number, std::string* whyNot);
    bool light(std::string* whyNot) const;
    void end();

    TempFolder folder_;
    std::vector<Size> displays_;
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
};

}  // namespace vel::testing

// Starts a private Xorg with the dummy driver into `name`; skips the test
// when that cannot be done, except under CI=true, where it fails.
#define VELMORA_START_XORG_DUMMY(name, ...)                                                         \
    std::string name##WhyNot;                                                                       \
    auto name = ::vel::testing::XorgDummyServer::start(__VA_ARGS__, &name##WhyNot);                 \
    if (!name) {                                                                                    \
        if (::vel::testing::onCI()) FAIL() << "no Xorg with the dummy driver: " << name##WhyNot; \
        GTEST_SKIP() << "no Xorg with the dummy driver: " << name##WhyNot;                          \
    }
