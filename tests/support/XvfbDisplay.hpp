#pragma once

#include "tests/support/ChildProcess.hpp"

#include <memory>
#include <string>

namespace vel::testing {

// A private Xvfb for one test or suite. The server picks a free display
// number (-displayfd) and keeps its keymap when its last client leaves
// (-noreset).
class XvfbDisplay {
public:
    // None when Xvfb is not installed or does not come up.
    static std::unique_ptr<XvfbDisplay> start(const std::string& screen = "1024x768x24");

    // Ends the server and waits for it, so it removes its socket and lock.
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    const std::string& name() const { return name_; }  // ":N"

private:
    XvfbDisplay(std::unique_ptr<ChildProcess> process, std::string name)
        : process_(std::move(process)), name_(std::move(name)) {}

    std::unique_ptr<ChildProcess> process_;
    std::string name_;
};

}  // namespace vel::testing
