#include "tests/support/XvfbDisplay.hpp"

#include <csignal>
#include <unistd.h>

namespace vel::testing {

std::unique_ptr<XvfbDisplay> XvfbDisplay::start(const std::string& screen) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) return nullptr;
    // Xvfb writes the display number to standard output once it takes
    // connections; its chatter on standard error is dropped.
    const std::string command = "exec /usr/bin/Xvfb -displayfd 1 -noreset -screen 0 \"$1\" 2>/dev/null";
    auto process = std::make_unique<ChildProcess>("/bin/sh", std::vector<std::string>{"-c", command, "Xvfb", screen});
    const auto number = process->readLine(std::chrono::seconds(20));
    if (!number || number->empty()) return nullptr;
    return std::unique_ptr<XvfbDisplay>(new XvfbDisplay(std::move(process), ":" + *number));
}

XvfbDisplay::~XvfbDisplay() {
    process_->signal(SIGTERM);
    process_->wait(std::chrono::seconds(10));
}

}  // namespace vel::testing
