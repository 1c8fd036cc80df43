#include "tests/support/XvfbServer.hpp"

#include "tests/support/ExecPlan.hpp"
#include "tests/support/Xrandr.hpp"
#include "platform/x11/XConnectionLock.hpp"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vel::testing {

namespace {

int spawn(const std::vector<std::string>& arguments, const std::optional<std::string>& display, int keepOpen = -1) {
    std::map<std::string, std::string> environment;
    if (display) environment["DISPLAY"] = *display;
    const ExecPlan plan(arguments, environment);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The child: quiet, in its own process group, with only `keepOpen` inherited.
    setpgid(0, 0);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (keepOpen >= 0) fcntl(keepOpen, F_SETFD, 0);
    plan.exec();
}

void end(int& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// openbox takes a moment after announcing itself before it serves its
// event loop, and a map request in that moment is lost; before it takes the
// screen, the server maps windows itself (and openbox adopts them later,
// before its loop runs). It is ready once it has framed a probe window whose
// map request it had to answer: only its loop does that.
// A busy openbox still holds events about a probe after the probe is gone;
// were the probe's connection closed, the next client would get the same
// window IDs and openbox would take that client's window for the probe (it
// framed, shrank and unmapped a test's full-screen window so). So probes are
// destroyed, never their connection, which stays open until the server ends.
bool managesWindows(xcb_connection_t* c) {
    bool managed = false;
    if (!xcb_connection_has_error(c)) {
        const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        for (int i = 0; i < 50 && !managed; ++i) {
            // Asked again each time: a request openbox lost is not answered.
            xcb_map_window(c, probe);
            auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, probe), nullptr);
            auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, probe), nullptr);
            const bool framed = tree && tree->parent != screen->root;
            const bool mappedByServer = !framed && attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(tree);
            std::free(attributes);
            managed = framed;
            if (!managed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (mappedByServer) break;  // nobody redirected it yet: a fresh probe next time
        }
        xcb_destroy_window(c, probe);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    return managed;
}

}  // namespace

std::string XvfbServer::unusedDisplay() {
    // Spread over a range of its own per process, so tests running side by
    // side rarely try the same number.
    const int base = 300 + static_cast<int>(getpid() % 500) * 3;
    for (int n = base; n < base + 600; ++n) {
        const std::string number = std::to_string(n);
        if (access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0) continue;
        if (access(("/tmp/.X" + number + "-lock").c_str(), F_OK) == 0) continue;
        xcb_connection_t* c = vel::connectToX((":" + number).c_str(), nullptr);
        const bool taken = !xcb_connection_has_error(c);
        vel::disconnectFromX(c);
        if (!taken) return ":" + number;
    }
    return ":4090";
}

std::unique_ptr<XvfbServer> XvfbServer::start(const Options& options, std::string* whyNot) {
    std::unique_ptr<XvfbServer> server(new XvfbServer());
    server->options_ = options;
    if (!server->startServer(whyNot)) return nullptr;
    if (options.windowManager && !server->startWindowManager(whyNot)) return nullptr;
    return server;
}

bool XvfbServer::restart(std::string* whyNot) {
    kill();
    modesMade_.clear();
    options_.display = display_;
    if (!startServer(whyNot)) return false;
    return !options_.windowManager || startWindowManager(whyNot);
}

bool XvfbServer::startServer(std::string* whyNot) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        if (whyNot) *whyNot = "no pipe";
        return false;
    }
    const std::string screen = std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x24";
    std::vector<std::string> arguments{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                       "-nolisten", "tcp", "-noreset"};
    if (options_.display) arguments.insert(arguments.begin() + 1, *options_.display);
    if (!options_.xtest) arguments.insert(arguments.end(), {"-extension", "XTEST"});
    serverPid_ = spawn(arguments, std::nullopt, fds[1]);
    close(fds[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fds[0], POLLIN, 0};
        if (poll(&ready, 1, 200) <= 0) continue;
        char c = 0;
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) {
        if (whyNot) {
            *whyNot = options_.display ? "Xvfb did not start on " + *options_.display
                                       : "Xvfb did not start (is the xvfb package installed?)";
        }
        end(serverPid_);
        return false;
    }
    display_ = ":" + number;
    return true;
}

bool XvfbServer::startWindowManager(std::string* whyNot) {
    windowManagerPid_ = spawn({"openbox", "--sm-disable"}, display_);
    if (!probeConnection_) probeConnection_ = vel::connectToX(display_.c_str(), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (managesWindows(probeConnection_)) return true;
        int status = 0;
        if (waitpid(windowManagerPid_, &status, WNOHANG) == windowManagerPid_) {
            windowManagerPid_ = -1;
            break;
        }
    }
    if (whyNot) *whyNot = "openbox did not start (is the openbox package installed?)";
    return false;
}

bool XvfbServer::xrandr(const std::vector<std::string>& arguments) const {
    return runXrandr(display_, arguments);
}

bool XvfbServer::showMode(int width, int height) {
    const std::string name = std::to_string(width) + "x" + std::to_string(height) + "_test";
    if (std::find(modesMade_.begin(), modesMade_.end(), name) == modesMade_.end()) {
        // Timings of a 60 Hz mode; Xvfb shows whatever fits its screen.
        const int htotal = width + 160, vtotal = height + 30;
        const std::string clock = std::to_string(60.0 * htotal * vtotal / 1e6);
        const auto n = [](int v) { return std::to_string(v); };
        if (!xrandr({"--newmode", name, clock, n(width), n(width + 48), n(width + 80), n(htotal), n(height),
                     n(height + 3), n(height + 13), n(vtotal)}) ||
            !xrandr({"--addmode", "screen", name})) {
            return false;
        }
        modesMade_.push_back(name);
    }
    return xrandr({"--output", "screen", "--mode", name});
}

void XvfbServer::kill() {
    if (probeConnection_) vel::disconnectFromX(probeConnection_);
    probeConnection_ = nullptr;
    end(windowManagerPid_);
    end(serverPid_);
}

XvfbServer::~XvfbServer() { kill(); }

}  // namespace vel::testing
